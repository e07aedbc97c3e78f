/*
 * Drives the pasteboard watcher with a fake pasteboard, a fake clock and a manually run executor,
 * so polling happens only when a test moves time. Each test builds a watcher over these fakes,
 * starts it, makes copies from outside, then checks the contents the handler recorded, how often
 * the change count was read and whether jobs are left queued. The rules expected here: only
 * changes after start are reported, one poll reports the latest contents once, the interval widens
 * after a long quiet, and a pasteboard that announces its own changes is never polled.
 */
#include "capture/PasteboardWatcher.h"

#include <gtest/gtest.h>

#include "fakes/FakeClock.h"
#include "fakes/FakePasteboard.h"
#include "fakes/ManualExecutor.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FakePasteboard;
using test::ManualExecutor;

class PasteboardWatcherTest : public ::testing::Test {
  protected:
    // Copies plain text as another program would, so the watcher finds a new change count on its
    // next look.
    void copy(const std::string& text) {
        pasteboard.copyFromOutside({{std::string(PasteboardType::string), text}});
    }
    // Moves both clocks together, as real time would.
    void elapse(std::chrono::milliseconds duration) {
        // Steps in 100ms slices so jobs due in between run at their own time; a duration that is
        // no multiple of 100ms is rounded up, e.g. 250ms takes three steps, 300ms in all.
        for (auto step = 0ms; step < duration; step += 100ms) {
            clock.advance(100ms);
            main.advance(100ms);
        }
    }

    FakePasteboard pasteboard;
    FakeClock clock;
    ManualExecutor main;
    std::vector<std::string> seen;
    // Records the plain-text contents of each reported change, or an empty string when the
    // pasteboard holds none.
    PasteboardWatcher::Handler record = [this](Pasteboard& p) {
        seen.push_back(p.data(PasteboardType::string).value_or(""));
    };
};

TEST_F(PasteboardWatcherTest, ReportsOnlyChangesAfterStart) {
    copy("at launch");
    PasteboardWatcher watcher(pasteboard, clock, main, record);
    copy("before start");
    watcher.start();
    // Two seconds span several polls, yet neither the copy at launch nor the one between
    // construction and start may be reported.
    elapse(2s);
    EXPECT_TRUE(seen.empty());
    copy("after");
    elapse(500ms);
    EXPECT_EQ(seen, std::vector<std::string>{"after"});
}

TEST_F(PasteboardWatcherTest, TwoCopiesWithinOnePollGiveOneCallForTheSecond) {
    PasteboardWatcher watcher(pasteboard, clock, main, record);
    watcher.start();
    copy("first");
    // Both copies land before the first poll, so that poll only sees the count moved and reads
    // whatever is there now.
    copy("second");
    elapse(500ms);
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
}

TEST_F(PasteboardWatcherTest, SecondStartStartsNoSecondPoll) {
    PasteboardWatcher watcher(pasteboard, clock, main, record);
    watcher.start();
    copy("x");
    watcher.start();  // must not re-read the count and swallow the change
    elapse(500ms);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(main.pending(), 0u);
}

TEST_F(PasteboardWatcherTest, PollsTwiceASecondThenOnceASecondAfterThirtySecondsOfQuiet) {
    PasteboardWatcher watcher(pasteboard, clock, main, record);
    watcher.start();
    auto pollsDuring = [&](std::chrono::milliseconds duration) {
        const int before = pasteboard.changeCountReads();
        elapse(duration);
        return pasteboard.changeCountReads() - before;
    };
    // At the half-second interval ten seconds give 20 reads of the change count.
    EXPECT_EQ(pollsDuring(10s), 20);
    elapse(30s);
    // Forty seconds have now passed with no change, beyond the thirty-second threshold, so the
    // one-second interval gives 10 reads.
    EXPECT_EQ(pollsDuring(10s), 10);
    // A change brings the short interval back from the next poll on.
    copy("late");
    elapse(1s);
    ASSERT_EQ(seen, std::vector<std::string>{"late"});
    EXPECT_EQ(pollsDuring(10s), 20);
}

TEST_F(PasteboardWatcherTest, ACountThatGoesDownIsAChange) {
    PasteboardWatcher watcher(pasteboard, clock, main, record);
    watcher.start();
    copy("a");
    copy("b");
    elapse(500ms);
    // Lowers the count below what the two copies left; any difference, not only a rise, must be
    // reported, here with the unchanged contents "b" a second time.
    pasteboard.setChangeCount(1);
    elapse(500ms);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "b"}));
}

TEST_F(PasteboardWatcherTest, DestroyingTheWatcherEndsThePolling) {
    auto watcher = std::make_unique<PasteboardWatcher>(pasteboard, clock, main, record);
    watcher->start();
    watcher.reset();
    copy("after");
    elapse(2s);
    EXPECT_TRUE(seen.empty());
    // The executor must hold no job left behind by the destroyed watcher.
    EXPECT_EQ(main.pending(), 0u);
}

TEST_F(PasteboardWatcherTest, APasteboardThatTellsOfChangesIsNeverPolled) {
    // Set before the copy and the watcher exist, so the watcher finds a pasteboard that reports
    // its own changes from the start.
    pasteboard.setTellsChanges(true);
    copy("at launch");
    auto watcher = std::make_unique<PasteboardWatcher>(pasteboard, clock, main, record);
    watcher->start();
    EXPECT_EQ(main.pending(), 0u);
    // Each change at once, with its own contents, however close together.
    copy("first");
    copy("second");
    copy("second");
    // Delivered within each copy call, with no time elapsed, including a repeat of the same text.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second"}));
    // Quiet: nothing wakes the watcher.
    const int reads = pasteboard.changeCountReads();
    elapse(60s);
    EXPECT_EQ(pasteboard.changeCountReads(), reads);
    EXPECT_EQ(main.pending(), 0u);

    watcher.reset();
    // Destroying the watcher must unregister its change handler, so the later copy reaches nobody.
    EXPECT_FALSE(pasteboard.hasChangeHandler());
    copy("after");
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace quillark
