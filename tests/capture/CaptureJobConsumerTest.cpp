// The consumer over the real capture service and a real database file, with
// the failures a user's machine produces: another program's lock, a full
// disk, a store that fails for reasons of one copy only.
#include "capture/CaptureJobConsumer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "fakes/FakeClock.h"
#include "fakes/MemoryLog.h"
#include "platform/FileState.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/ClipRecord.h"
#include "support/FileSizeLimit.h"
#include "support/Images.h"
#include "support/OtherProgram.h"
#include "support/ReadOnlyMount.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// Turns a string into its bytes, char by char, so test text can serve as image payload.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// A text job with an empty source and a default date; only the content matters to these tests.
CaptureJob textJob(const std::string& text) {
    return {CapturedContent::makeText(text), {}, Date{}};
}

// The fixture's members are built in declaration order, so the database and image store exist
// before the service that holds them, and the log and queue exist before any consumer is made from
// them.
class CaptureJobConsumerTest : public ::testing::Test {
  protected:
    // What the consumer reported, in order, and a way to wait for it.
    struct Reports {
        std::mutex mutex;
        std::condition_variable changed;
        // One entry per problemChanged call: a problem when storing starts to fail, nullopt once
        // it stores again.
        std::vector<std::optional<StoreProblem>> problems;
        int stored = 0;

        template <typename Pred>
        bool waitFor(Pred pred) {
            std::unique_lock lock(mutex);
            // Gives up after 30 seconds and returns false, so an ASSERT fails instead of the test
            // hanging; the predicate is checked under the same mutex the hooks lock.
            return changed.wait_for(lock, 30s, [&] { return pred(*this); });
        }
    };

    // The hooks lock the mutex and notify because waitFor reads the reports from the test thread.
    // An empty file state is the default; only the read-only test passes one.
    std::unique_ptr<CaptureJobConsumer> startConsumer(CaptureJobConsumer::FileState state = {}) {
        CaptureJobConsumer::Hooks hooks;
        hooks.fileState = std::move(state);
        hooks.stored = [this](const ClipCaptureService::Outcome&) {
            std::lock_guard lock(reports.mutex);
            ++reports.stored;
            reports.changed.notify_all();
        };
        hooks.problemChanged = [this](std::optional<StoreProblem> problem) {
            std::lock_guard lock(reports.mutex);
            reports.problems.push_back(problem);
            reports.changed.notify_all();
        };
        return std::make_unique<CaptureJobConsumer>(
            queue, service, Logger(log, LogCategory::capture), clock, std::move(hooks));
    }

    std::vector<std::string> storedTexts() {
        return database.writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
            std::vector<std::string> texts;
            for (const Clip& clip : fetchClipRows(select)) {
                // Image rows show as "<image>" and a row without text as an empty string, so
                // expected vectors read in queue order.
                texts.push_back(clip.kind == ClipKind::image ? "<image>" : clip.text.value_or(""));
            }
            return texts;
        });
    }

    std::vector<std::string> errors() {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries()) {
            // Only error-level lines are collected; the info line on recovery is checked on its
            // own.
            if (entry.level == LogLevel::error) {
                lines.push_back(entry.fullMessage);
            }
        }
        return lines;
    }

    test::TempDir dir;
    // Another program's lock is met after a short wait, not SQLite's usual five seconds.
    AppDatabase database{dir.path(), DatabasePool::Options{5, std::chrono::milliseconds(20)}};
    ImageStore images{dir.path(), std::make_shared<QtImageCodec>()};
    ClipCaptureService service{database, images};
    test::MemoryLog log;
    test::FakeClock clock;
    CaptureJobQueue queue{Logger(log, LogCategory::capture)};
    Reports reports;
};

TEST_F(CaptureJobConsumerTest, CopiesMadeWhileAnotherProgramHoldsTheLockAreStoredInOrder) {
    test::OtherProgram backup(dir.path() / "quillark.sqlite");
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    for (const char* text : {"first", "second", "third"}) {
        queue.push(textJob(text));
    }
    auto consumer = startConsumer();
    // The first failed store reports inUse once, then the consumer sleeps on the fake clock with
    // all three jobs still queued.
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.problems.size() == 1; }));
    EXPECT_EQ(reports.problems[0], StoreProblem::inUse);
    // Tried again after a pause, and after a longer one; still one log line.
    clock.waitForSleepers(1);
    EXPECT_EQ(queue.size(), 3u);
    // Trace with d = firstRetryDelay: advancing d wakes it, the retry fails and it sleeps for 2d;
    // advancing d again leaves d of that pause to run.
    clock.advance(CaptureJobConsumer::firstRetryDelay);
    clock.waitForSleepers(1);
    clock.advance(CaptureJobConsumer::firstRetryDelay);
    EXPECT_EQ(clock.sleepers(), 1) << "the second pause is twice as long";
    EXPECT_EQ(queue.size(), 3u);

    ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
    // This third advance completes the 2d pause; with the lock released by COMMIT all three store
    // in push order and a nullopt report clears the problem.
    clock.advance(CaptureJobConsumer::firstRetryDelay);
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.stored == 3; }));
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_EQ(reports.problems.size(), 2u);
    EXPECT_EQ(reports.problems[1], std::nullopt);
    const auto lines = errors();
    ASSERT_EQ(lines.size(), 1u);
    // rfind at position 0 checks that the line starts with the prefix.
    EXPECT_EQ(lines[0].rfind("Could not store clip: ", 0), 0u) << lines[0];
    EXPECT_TRUE(log.contains(LogLevel::info, "Storing clips again"));
}

// An application that must end now stores what waits without the pause
// before the next try; a copy that still can't be stored stays waiting with
// those behind it.
TEST_F(CaptureJobConsumerTest, FinishingNowStoresTheWaitingCopiesWithoutThePause) {
    test::OtherProgram backup(dir.path() / "quillark.sqlite");
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    for (const char* text : {"first", "second"}) {
        queue.push(textJob(text));
    }
    auto consumer = startConsumer();
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return !r.problems.empty(); }));
    clock.waitForSleepers(1);

    ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
    // With the lock gone, finishNow stores both waiting jobs at once instead of waiting out the
    // pause on the clock.
    consumer->finishNow();
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.size(), 0u);
    // Zero means nothing is waiting and nothing is in hand.
    EXPECT_EQ(queue.notSaved()->load(), 0u);

    // Still locked: nothing is stored and nothing is lost from the queue.
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    queue.push(textJob("third"));
    queue.push(textJob("fourth"));
    auto second = startConsumer();
    // Three reports by now: the problem and its clearing from the first consumer, then the second
    // consumer's inUse.
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.problems.size() == 3; }));
    second->finishNow();
    // Under the lock finishNow stores nothing; both jobs stay queued and both still count as not
    // saved.
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.notSaved()->load(), 2u);
    EXPECT_EQ(storedTexts().size(), 2u);
}

TEST_F(CaptureJobConsumerTest, CopiesWaitOnAFullDiskAndAreStoredOnceThereIsRoom) {
    const std::string big(400'000, 'x');
    const std::string png = test::encodeImage(300, 300);
    {
        // Room for what is there, not for another clip.
        std::uintmax_t largest = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                largest = std::max(largest, entry.file_size());
            }
        }
        // Caps file size at the largest existing file plus 4096 bytes, so a 400,000-byte text
        // can't be written; the cap lasts only to the end of this block.
        const test::FileSizeLimit full(largest + 4096);
        queue.push(textJob(big + "1"));
        queue.push({CapturedContent::makeImage(bytes(png)), {}, Date{}});
        queue.push(textJob(big + "2"));
        auto consumer = startConsumer();
        ASSERT_TRUE(reports.waitFor([](Reports& r) { return !r.problems.empty(); }))
            << ::testing::PrintToString(errors()) << " stored " << reports.stored;
        // While the disk is full the consumer waits: nothing stored and all three jobs queued,
        // even after one retry.
        EXPECT_EQ(reports.problems[0], StoreProblem::diskFull);
        clock.waitForSleepers(1);
        EXPECT_EQ(queue.size(), 3u);
        EXPECT_EQ(reports.stored, 0);
        clock.advance(CaptureJobConsumer::firstRetryDelay);
        clock.waitForSleepers(1);
        EXPECT_EQ(reports.stored, 0);
        consumer.reset();  // stops while the copies wait: none is lost on the way
    }
    EXPECT_EQ(queue.size(), 3u);
    // With the cap lifted, a fresh consumer stores all three in order, the image between the two
    // texts.
    auto consumer = startConsumer();
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.stored == 3; }));
    const auto texts = storedTexts();
    EXPECT_EQ(texts, (std::vector<std::string>{big + "1", "<image>", big + "2"}));
    // One error line over both consumers and every retry.
    EXPECT_EQ(errors().size(), 1u);
}

// The image folder's filesystem turns read-only (the system does that after
// disk errors; a user's mount may be read-only): copies wait, and once it is
// mounted writable again they are stored, though no file's mode changed.
TEST_F(CaptureJobConsumerTest, CopiesWaitOnAReadOnlyMountAndAreStoredOnceItIsWritableAgain) {
    const std::filesystem::path folder = dir.path() / "Images";
    std::filesystem::create_directories(folder);
    // Remounting needs privilege, hence the skip when it can't be done.
    test::ReadOnlyMount readOnly(folder);
    if (!readOnly.mounted()) {
        GTEST_SKIP() << "no right to mount here";
    }
    queue.push({CapturedContent::makeImage(bytes(test::encodeImage(40, 30))), {}, Date{}});
    queue.push(textJob("after the picture"));
    // The fileState hook is given the database path and the three folders the store writes to.
    auto consumer = startConsumer([this, folder] {
        return fileState({database.writer().path(), dir.path().string(), folder.string(),
                          (dir.path() / "Thumbnails").string()});
    });
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return !r.problems.empty(); }))
        << ::testing::PrintToString(errors());
    EXPECT_EQ(reports.problems[0], StoreProblem::readOnly);
    clock.waitForSleepers(1);
    // While the mount stays read-only the consumer rechecks every fileCheckInterval and sleeps
    // again; nothing is stored.
    clock.advance(CaptureJobConsumer::fileCheckInterval);
    clock.waitForSleepers(1);
    EXPECT_EQ(reports.stored, 0);
    EXPECT_EQ(queue.size(), 2u);

    ASSERT_TRUE(readOnly.makeWritable());
    // The next check after the mount turns writable resumes storing: the image, then the text, and
    // a final nullopt report.
    clock.advance(CaptureJobConsumer::fileCheckInterval);
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.stored == 2; }));
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"<image>", "after the picture"}));
    EXPECT_EQ(reports.problems.back(), std::nullopt);
}

TEST_F(CaptureJobConsumerTest, ACopyThatCantBeStoredIsLoggedAndDroppedAndTheNextOneStored) {
    const std::string png = test::encodeImage(64, 64);
    // "garbage" is not an image and the first 100 bytes of a PNG are truncated; both fail to
    // decode.
    queue.push({CapturedContent::makeImage(bytes("garbage")), {}, Date{}});
    queue.push({CapturedContent::makeImage(bytes(png.substr(0, 100))), {}, Date{}});
    queue.push(textJob("after"));
    auto consumer = startConsumer();
    // One stored clip is enough to wait for: the text sits behind both bad images, so they were
    // handled first.
    ASSERT_TRUE(reports.waitFor([](Reports& r) { return r.stored == 1; }));
    const auto lines = errors();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line, "Could not store clip: The image data could not be decoded");
    }
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"after"});
    EXPECT_EQ(queue.notSaved()->load(), 0u) << "a bad copy waits for nothing";
    EXPECT_TRUE(reports.problems.empty()) << "a bad copy is no problem of the store";
    // No sleeper: a decode failure drops the job at once instead of pausing to retry.
    EXPECT_EQ(clock.sleepers(), 0);
}

}  // namespace
}  // namespace quillark
