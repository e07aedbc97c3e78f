// The clipboard reader's snapshot against a real X server: every format the
// owner offers, as it gave it, within the limits, and always of the newest
// owner. The program's QApplication comes from X11PlatformTest.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "platform/linux/clipboard/X11ClipboardReader.h"
#include "support/TempDir.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Kind = X11ClipboardReader::Result::Kind;
using test::Child;
using test::waitUntil;

// A reader whose results are collected for the test's thread.
class Snapshots {
  public:
    // The reader calls back on its own thread, so each result and each error is stored under the
    // mutex and read from the test's thread through the accessors below.
    explicit Snapshots(X11ClipboardReader::Limits limits)
        : reader_([this](X11ClipboardReader::Result result) { add(std::move(result)); },
                  [this](std::string error) {
                      const std::lock_guard lock(mutex_);
                      error_ = std::move(error);
                  },
                  limits, {}) {}

    // The count is taken before the request so that a snapshot answered at once is still counted
    // as newer than those collected before.
    void ask() {
        asked_ = count();
        reader_.readEverything();
    }
    void finishNow() { reader_.finishSnapshotNow(); }
    // The snapshot asked for last; nothing when none comes.
    std::optional<X11ClipboardReader::Result> next() {
        // Waits for a snapshot beyond the count recorded by ask and returns the newest one, or
        // nothing if waitUntil gives up.
        if (!waitUntil([&] { return count() > asked_; })) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        return snapshots_.back();
    }
    std::optional<X11ClipboardReader::Result> take() {
        ask();
        return next();
    }
    // All snapshots so far.
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return snapshots_.size();
    }
    // The first read of a copy.
    std::optional<X11ClipboardReader::Result> firstChange() {
        // Only initial and changed results land in changes_, so the front is the first read of a
        // copy.
        if (!waitUntil([&] {
                const std::lock_guard lock(mutex_);
                return !changes_.empty();
            })) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        return changes_.front();
    }
    // Every copy read so far, and how many were missed.
    std::vector<X11ClipboardReader::Result> changes() {
        const std::lock_guard lock(mutex_);
        return changes_;
    }
    int missed() {
        const std::lock_guard lock(mutex_);
        return missed_;
    }
    // The UTF-8 text of the latest copy read.
    std::string latestText() {
        const std::lock_guard lock(mutex_);
        // No copy read yet, or no UTF-8 text entry in the latest one, both give an empty string.
        if (changes_.empty()) {
            return {};
        }
        for (const auto& entry : changes_.back().entries) {
            if (entry.type == "text/plain;charset=utf-8") {
                return entry.bytes;
            }
        }
        return {};
    }
    std::string error() {
        const std::lock_guard lock(mutex_);
        return error_;
    }

  private:
    // Snapshots, copy reads and missed copies are kept apart; a result of any other kind is
    // dropped.
    void add(X11ClipboardReader::Result result) {
        const std::lock_guard lock(mutex_);
        if (result.kind == Kind::snapshot) {
            snapshots_.push_back(std::move(result));
        } else if (result.kind == Kind::initial || result.kind == Kind::changed) {
            changes_.push_back(std::move(result));
        } else if (result.kind == Kind::missed) {
            ++missed_;
        }
    }

    std::mutex mutex_;
    std::vector<X11ClipboardReader::Result> snapshots_;
    std::vector<X11ClipboardReader::Result> changes_;
    std::string error_;
    int missed_ = 0;
    std::size_t asked_ = 0;
    // Declared last, so the reader is built after the members its callbacks touch and destroyed
    // before them.
    X11ClipboardReader reader_;
};

// Ends the X connection of the client that made `window`, as xkill does.
bool killClientOf(xcb_window_t window) {
    // Opens its own connection to the display named by DISPLAY and kills the client owning the
    // window; xcb_request_check gives back an error only when the request failed.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_kill_client_checked(c, window));
    const int code = error == nullptr ? 0 : error->error_code;
    std::free(error);
    xcb_disconnect(c);
    return code == 0;
}

std::vector<std::string> typesOf(const X11ClipboardReader::Result& result) {
    std::vector<std::string> types;
    for (const auto& entry : result.entries) {
        types.push_back(entry.type);
    }
    return types;
}

std::string bytesOf(const X11ClipboardReader::Result& result, const std::string& type) {
    for (const auto& entry : result.entries) {
        if (entry.type == type) {
            return entry.bytes;
        }
    }
    // A marker that no test's bytes equal, so a missing format fails the comparison instead of
    // matching an empty value.
    return "(missing)";
}

class X11ClipboardReaderTest : public ::testing::Test {
  protected:
    // A Qt program owns the clipboard with these formats until the child is gone.
    std::unique_ptr<Child> own(const std::vector<std::pair<std::string, std::string>>& formats) {
        // The owner child runs with the test's temporary directory and the "own" option and stays
        // alive as long as the returned handle.
        return test::startOwner(X11_HELPER, dir.path(), formats, {"own"});
    }

    test::TempDir dir;
};

TEST_F(X11ClipboardReaderTest, ASnapshotKeepsWhatFitsTheLimitsAndSaysWhatItLeftOut) {
    // With these limits the 5000-byte format is over the 4096 per-format cap; text plus two
    // 4000-byte formats fit the 10,000 total, and the third would pass it.
    X11ClipboardReader::Limits limits;
    limits.perRequest = 500ms;
    limits.perChange = 2500ms;
    limits.maxFormatBytes = 4096;
    limits.maxChangeBytes = 10'000;
    const auto owner = own({{"text/plain", "héllo"},
                            {"application/x-too-large", std::string(5000, 'b')},
                            {"application/x-first", std::string(4000, '1')},
                            {"application/x-second", std::string(4000, '2')},
                            {"application/x-third", std::string(4000, '3')}});
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->ours);
    // Under the owner's own names, in its order; X11's text targets as the owner sent them.
    EXPECT_EQ(typesOf(*taken),
              (std::vector<std::string>{"text/plain", "UTF8_STRING", "STRING", "TEXT",
                                        "application/x-first", "application/x-second"}));
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "héllo");
    EXPECT_EQ(bytesOf(*taken, "STRING"), "h\xE9llo");
    EXPECT_EQ(bytesOf(*taken, "application/x-second"), std::string(4000, '2'));
    // Over the limit for one format, and past the limit for them all.
    EXPECT_NE(taken->cutShort.find("application/x-too-large"), std::string::npos)
        << taken->cutShort;
    EXPECT_NE(taken->cutShort.find("application/x-third"), std::string::npos) << taken->cutShort;
}

TEST_F(X11ClipboardReaderTest, ASnapshotOfAnOwnerThatNeverSendsEndsInTimeWithNothing) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 200ms;
    limits.perChange = 1000ms;
    // The lister child is an owner that, as the test's name says, never sends; with a 1000 ms
    // limit for the whole change, the snapshot must end empty and say it was not in time.
    Child lister(HOSTILE_OWNER, {"lister"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return lister.hasLine("ready"); }));
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->entries.empty());
    EXPECT_NE(taken->cutShort.find("not in time"), std::string::npos) << taken->cutShort;
}

TEST_F(X11ClipboardReaderTest, ACopyMadeWhileTheSnapshotIsReadIsWhatTheSnapshotHolds) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 2000ms;
    limits.perChange = 4000ms;
    Child slow(HOSTILE_OWNER, {"slow", "700", "the older copy"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return slow.hasLine("ready"); }));
    // Counts how often the slow owner was asked, which tells the capture read from the snapshot's
    // request.
    const auto asked = [&] { return slow.output().count("asked\n"); };
    Snapshots snapshots(limits);
    // Asked for its text once by the first read, then by the snapshot, it
    // answers late; another program copies meanwhile.
    ASSERT_TRUE(waitUntil([&] { return asked() >= 1; }));
    snapshots.ask();
    ASSERT_TRUE(waitUntil([&] { return asked() >= 2; }));
    // The newer copy arrives while the slow owner is still answering the snapshot, and the
    // snapshot must hold it with nothing cut short.
    Child newer("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "the newer copy");
    const auto taken = snapshots.next();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "the newer copy");
    EXPECT_EQ(taken->cutShort, "");
}

// A raw owner of these formats, some of them slow to send.
std::unique_ptr<Child> rawOwner(test::TempDir& dir,
                                const std::vector<std::pair<std::string, std::string>>& formats,
                                const std::vector<std::pair<std::string, int>>& delays = {}) {
    QStringList options;
    for (const auto& [type, ms] : delays) {
        options << "--delay" << QString::fromStdString(type) << QString::number(ms);
    }
    return test::startOwner(RAW_OWNER, dir.path(), formats, options);
}

TEST_F(X11ClipboardReaderTest, ASnapshotReadsTheTextBeforeASlowFormatListedFirst) {
    X11ClipboardReader::Limits limits;
    limits.perRequest = 400ms;
    // The slow format is listed first and takes 1500 ms, past the 400 ms per request, yet the text
    // is still read and only the slow format is named as late.
    const auto owner = rawOwner(dir, {{"application/x-slow", "late"}, {"UTF8_STRING", "the text"}},
                                {{"application/x-slow", 1500}});
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "the text");
    EXPECT_EQ(taken->cutShort, "application/x-slow (not in time)");
}

TEST_F(X11ClipboardReaderTest, ASnapshotFinishedNowKeepsWhatItHasReadAndAnswersAtOnce) {
    X11ClipboardReader::Limits limits;
    // Not a format capture reads: the snapshot is the one that asks for it.
    const auto owner = rawOwner(dir, {{"application/x-slow", "slow"}, {"UTF8_STRING", "the text"}},
                                {{"application/x-slow", 3000}});
    Snapshots snapshots(limits);
    snapshots.ask();
    // Waits until the owner was asked for the slow format, so finishing now cuts a request in
    // flight.
    ASSERT_TRUE(waitUntil([&] { return owner->hasLineStartingWith("asked application/x-slow"); }));
    const auto asked = std::chrono::steady_clock::now();
    snapshots.finishNow();
    const auto taken = snapshots.next();
    ASSERT_TRUE(taken);
    // The owner would answer after 3000 ms; finishing answers in under a second with only the text
    // already read.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(typesOf(*taken), std::vector<std::string>{"UTF8_STRING"});
    EXPECT_EQ(taken->cutShort, "application/x-slow (not read before the paste)");
}

TEST_F(X11ClipboardReaderTest, ASnapshotBeyondTheTextIsCutBySizeAndNeverAsksForServerResources) {
    X11ClipboardReader::Limits limits;
    limits.maxFormatBytes = 30'000;
    limits.maxChangeBytes = 100'000;
    std::vector<std::pair<std::string, std::string>> formats;
    // Four 30,000-byte images meet the per-format cap exactly; with 100,000 for the change, the
    // text and 500 one-byte markers fit, and three images bring the total to about 90,500 bytes.
    for (int i = 0; i < 4; ++i) {
        formats.push_back({"image/x-big-" + std::to_string(i), std::string(30'000, 'i')});
    }
    // WINDOW names a server resource; the owner's log must show it was never asked for.
    formats.push_back({"WINDOW", "1234"});
    for (int i = 0; i < 500; ++i) {
        formats.push_back({"application/x-marker-" + std::to_string(i), "m"});
    }
    formats.push_back({"UTF8_STRING", "the text"});
    const auto owner = rawOwner(dir, formats, {{"WINDOW", 0}});
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "the text");
    EXPECT_EQ(bytesOf(*taken, "application/x-marker-499"), "m");
    // One text, 500 markers and three images; the fourth image would pass the 100,000-byte budget.
    EXPECT_EQ(taken->entries.size(), 1 + 500 + 3u);  // the last image past the budget
    EXPECT_EQ(taken->cutShort.rfind("image/x-big-3 (over ", 0), 0u) << taken->cutShort;
    EXPECT_FALSE(owner->hasLineStartingWith("asked WINDOW"));
}

TEST_F(X11ClipboardReaderTest, AChangeTakesTheNextFormOfItsTextWhenOneIsNotUtf8) {
    // As a Tk program offers it: Latin-1 under both names.
    const auto owner = rawOwner(dir, {{"UTF8_STRING", "caf\xE9"}, {"STRING", "caf\xE9"}});
    Snapshots reader({});
    const auto read = reader.firstChange();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, (std::vector<PasteboardEntry>{{"text/plain", "caf\xC3\xA9"}}));
    EXPECT_EQ(read->cutShort, "");
}

TEST_F(X11ClipboardReaderTest, AChangeSaysWhyAFormatWasNotRead) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> formats;
        std::vector<std::pair<std::string, int>> delays;
        bool ownerExitsWhenAsked;
        std::string cutShort;
    };
    const Case cases[] = {
        {{{"image/png", "png"}, {"UTF8_STRING", "text"}},
         {{"image/png", 1500}},
         false,
         "image/png (not in time)"},
        {{{"UTF8_STRING", "text"}, {"image/png", "png"}},
         {{"image/png", 5000}},
         true,
         "image/png (owner gone before it answered)"},
        {{{"UTF8_STRING", "caf\xE9"}, {"image/png", "png"}},
         {},
         false,
         "UTF8_STRING (not valid UTF-8)"},
    };
    X11ClipboardReader::Limits limits;
    limits.perRequest = 400ms;
    // Each case gets its own reader and owner, so firstChange is the read of that case's copy.
    for (const Case& c : cases) {
        Snapshots reader(limits);
        auto owner = rawOwner(dir, c.formats, c.delays);
        if (c.ownerExitsWhenAsked) {
            // The owner is stopped only once it was asked, so the read ends because the owner went
            // away, not because it was never asked.
            ASSERT_TRUE(waitUntil([&] { return owner->hasLineStartingWith("asked"); }));
            owner->stop();
        }
        const auto read = reader.firstChange();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->cutShort, c.cutShort);
    }
}

// A newer copy ends the read of the owner before it at once, whatever that
// owner still owes: with time limits far beyond the test's, the newer copy
// is read all the same. What came of the older copy before is kept.
TEST_F(X11ClipboardReaderTest, ANewerCopyIsReadAtOnceWhateverTheOlderOwnerStillOwes) {
    X11ClipboardReader::Limits limits;
    // Limits of ten minutes mean that only the newer copy can end the older read within the test's
    // wait.
    limits.perRequest = 10min;
    limits.perChange = 10min;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Child>()> start;
        // What of the older copy is read: nothing (a change missed), or its
        // text with the rest left out.
        bool textKept;
    };
    const Case cases[] = {
        {"never answers",
         [] { return std::make_unique<Child>(HOSTILE_OWNER, QStringList{"silent"}); }, false},
        {"stalls its text's transfer in pieces",
         [] { return std::make_unique<Child>(CARELESS_OWNER, QStringList{"incrstall"}); }, false},
        {"sends its text, never its image",
         [&] {
             // The image answers after ten minutes; waiting until it was asked makes sure the text
             // was already read.
             auto owner = rawOwner(dir, {{"UTF8_STRING", "the older text"}, {"image/png", "png"}},
                                   {{"image/png", 600'000}});
             EXPECT_TRUE(waitUntil([&] { return owner->hasLineStartingWith("asked image/png"); }));
             return owner;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshots reader(limits);
        const auto older = c.start();
        ASSERT_TRUE(waitUntil([&] { return older->hasLine("ready"); }));
        // The copy of xclip replaces the older owner, whose read must end at once.
        Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "the newer copy");
        ASSERT_TRUE(waitUntil([&] { return reader.latestText() == "the newer copy"; }))
            << reader.latestText();
        const auto changes = reader.changes();
        // When the text was read first, both copies are reported and nothing is missed; otherwise
        // the older copy counts only as one missed change.
        if (c.textKept) {
            ASSERT_EQ(changes.size(), 2u);
            EXPECT_EQ(
                changes[0].entries,
                (std::vector<PasteboardEntry>{{"text/plain;charset=utf-8", "the older text"}}));
            EXPECT_EQ(changes[0].cutShort, "image/png (another copy replaced it first)");
            EXPECT_EQ(reader.missed(), 0);
        } else {
            EXPECT_EQ(changes.size(), 1u);
            EXPECT_EQ(reader.missed(), 1);
        }
        EXPECT_EQ(changes.back().cutShort, "");
    }
}

TEST_F(X11ClipboardReaderTest, AReaderWhoseConnectionIsKilledSaysSoAndReadsAgain) {
    X11ClipboardReader::Limits limits;
    const auto owner = rawOwner(dir, {{"UTF8_STRING", "before"}, {"application/x-slow", "s"}},
                                {{"application/x-slow", 1500}});
    Snapshots reader(limits);
    ASSERT_TRUE(reader.firstChange());
    // The snapshot asks for the 1500 ms slow format, which leaves time to kill the reader's
    // connection while the request is pending.
    reader.ask();
    // The whole line: the requestor's id at its end.
    ASSERT_TRUE(waitUntil([&] {
        return owner->hasLineStartingWith("asked application/x-slow") &&
               owner->output().endsWith('\n');
    }));
    // The owner logs each request with the requestor window as the line's last word, which is
    // parsed to find the reader's X client.
    const QByteArray line = owner->output().trimmed().split('\n').last();
    const xcb_window_t requestor = line.split(' ').last().toUInt();
    ASSERT_NE(requestor, 0u) << line.toStdString();
    ASSERT_TRUE(killClientOf(requestor));
    // The snapshot waited for ends with what it had; nothing waits forever.
    const auto taken = reader.next();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "before");
    EXPECT_TRUE(waitUntil([&] { return reader.error().find("broke") != std::string::npos; }))
        << owner->output().toStdString() << " / " << reader.error() << " / " << taken->cutShort;
    // After reporting the broken connection the reader connects again and reads this copy within
    // five seconds.
    Child xclip("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "after");
    EXPECT_TRUE(waitUntil([&] { return reader.latestText() == "after"; }, 5s))
        << reader.error() << " / " << reader.latestText();
}

TEST_F(X11ClipboardReaderTest, LargeFormatsListedFirstLeaveTheTextInTheSnapshotWithinTheBudget) {
    std::vector<std::pair<std::string, std::string>> formats;
    // Five formats of 24,000,000 bytes each are listed before the text, so a reader going in order
    // would use up the budget before the text.
    for (int i = 0; i < 5; ++i) {
        formats.push_back({"application/x-big-" + std::to_string(i), std::string(24'000'000, 'b')});
    }
    formats.push_back({"text/plain", "the text"});
    const auto owner = own(formats);
    const X11ClipboardReader::Limits limits;
    Snapshots snapshots(limits);
    const auto taken = snapshots.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(bytesOf(*taken, "UTF8_STRING"), "the text");
    EXPECT_EQ(bytesOf(*taken, "text/plain"), "the text");
    std::size_t kept = 0;
    for (const auto& entry : taken->entries) {
        kept += entry.bytes.size();
    }
    // The default change budget bounds the total kept, and the last large format is named as cut
    // short.
    EXPECT_LE(kept, limits.maxChangeBytes);
    EXPECT_NE(taken->cutShort.find("application/x-big-4"), std::string::npos) << taken->cutShort;
}

}  // namespace
}  // namespace quillark
