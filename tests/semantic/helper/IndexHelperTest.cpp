/*
 * Drives IndexHelper against real child processes: a fake helper executable, which misbehaves on
 * request when the text model is "rogue", and this build's own executable in helper mode. A
 * FakeClock decides when the sixty-second idle stop fires. Each helper gets its own
 * PosixChildProcessLauncher, and the fixture keeps every launcher so expectReaped can check that
 * all started children were waited for. PatientLauncher wraps a real launcher: it stretches read
 * timeouts so slow starts don't fail, can be made strict for one exchange, and counts reads so a
 * test can tell when a request is blocked waiting for its reply.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "fakes/FakeClock.h"
#include "fakes/MemoryLog.h"
#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "platform/Eventually.h"
#include "platform/TextImage.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "semantic/IndexHelper.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::FakeClock;
using test::MemoryLog;
using test::TempDir;
using ::testing::HasSubstr;

// A zombie keeps its /proc entry until its parent waits for it, so a missing entry also shows the
// child was reaped.
bool processGone(int pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Starts real children but lets their replies take as long as a busy machine makes them,
// except while `strict` is set: then reads keep the client's own bound. A test can so hold
// one exchange to a short bound without also holding the child's start to it.
class PatientLauncher final : public ChildProcessLauncher {
  public:
    // Only a reference is held, so the wrapped launcher must outlive this one and every Child it
    // makes.
    explicit PatientLauncher(ChildProcessLauncher& real) : real_(real) {}

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment) override {
        // Each Child refers to this object's strict flag and read counter, so changing strict
        // affects children that are already running.
        return std::make_unique<Child>(real_.launch(arguments, environment), strict, reads);
    }
    std::vector<std::string> currentEnvironment() const override {
        return real_.currentEnvironment();
    }

    std::atomic<bool> strict{false};
    // Reads begun: a request is under way once its read has begun.
    std::atomic<int> reads{0};

  private:
    class Child final : public ChildProcess {
      public:
        Child(std::unique_ptr<ChildProcess> real, const std::atomic<bool>& strict,
              std::atomic<int>& reads)
            : real_(std::move(real)), strict_(strict), reads_(reads) {}
        int pid() const override { return real_->pid(); }
        void write(std::string_view bytes) override { real_->write(bytes); }
        std::size_t read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
            // The count rises before the read blocks, so a test polling `reads` sees the request
            // waiting for its reply, not one already answered.
            ++reads_;
            // When not strict, a 300 ms client bound becomes 60 s, while a longer bound is kept as
            // it is.
            return real_->read(buffer, strict_ ? timeout : std::max(timeout, kPatience));
        }
        void closeInput() override { real_->closeInput(); }
        void kill() override { real_->kill(); }

      private:
        static constexpr std::chrono::milliseconds kPatience{60'000};
        std::unique_ptr<ChildProcess> real_;
        // These refer to the launcher's atomics, so the PatientLauncher must outlive every Child
        // it made.
        const std::atomic<bool>& strict_;
        std::atomic<int>& reads_;
    };

    ChildProcessLauncher& real_;
};

// A client over a real child: the fake helper (misbehaving on request when its
// text model is "rogue") or the real executable.
class IndexHelperTest : public ::testing::Test {
  protected:
    // Each call adds a new launcher and leaves it in launchers_ for the whole test, so children
    // from earlier helpers are still counted by expectReaped.
    std::unique_ptr<IndexHelper> makeHelper(const std::string& executable,
                                            const std::string& textModel = "rogue",
                                            IndexHelper::Options options = {}) {
        launchers_.push_back(std::make_unique<PosixChildProcessLauncher>(executable, 200ms));
        return std::make_unique<IndexHelper>(textModel, "vision.gguf", *launchers_.back(), clock_,
                                             Logger(log_, LogCategory::indexing), options);
    }
    // The most recently added launcher, which belongs to the helper made last.
    PosixChildProcessLauncher& launcher() { return *launchers_.back(); }

    std::string echo(IndexHelper& helper, const std::string& value) {
        return helper.send("ocr", "echo:" + value).text.value_or("<none>");
    }

    // Waits until no launcher has an unreaped child, then checks that each given pid is gone from
    // /proc.
    void expectReaped(const std::vector<int>& pids) {
        EXPECT_TRUE(eventually([&] {
            for (auto& launcher : launchers_) {
                if (launcher->unreapedChildren() != 0) {
                    return false;
                }
            }
            return true;
        }));
        for (int pid : pids) {
            EXPECT_TRUE(processGone(pid)) << "child " << pid << " left behind";
        }
    }

    FakeClock clock_;
    MemoryLog log_;
    std::vector<std::unique_ptr<PosixChildProcessLauncher>> launchers_;
};

TEST_F(IndexHelperTest, CreatingTheClientStartsNothing) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    // The arguments are known without starting a child, and nothing is logged until the first
    // request.
    EXPECT_EQ(helper->arguments(),
              (std::vector<std::string>{"--index-helper", "rogue", "vision.gguf"}));
    EXPECT_FALSE(helper->childPid().has_value());
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(IndexHelperTest, ChildIsReusedAndStoppedAfterSixtyIdleSeconds) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    EXPECT_EQ(echo(*helper, "one"), "one");
    const int first = *helper->childPid();
    EXPECT_TRUE(
        log_.contains(LogLevel::info, "Index helper started (pid " + std::to_string(first) + ")"));

    // 59 s later the child is still there and serves the next request, which
    // pushes the idle stop out again.
    clock_.waitForSleepers(1);
    clock_.advance(59s);
    EXPECT_EQ(echo(*helper, "two"), "two");
    EXPECT_EQ(helper->childPid(), first);
    // By now 118 s have passed since the first request but only 59 s since the last, so the child
    // must still be running.
    clock_.advance(59s);
    EXPECT_EQ(echo(*helper, "three"), "three");
    EXPECT_EQ(helper->childPid(), first);
    EXPECT_FALSE(log_.contains(LogLevel::info, "Index helper stopped"));

    clock_.waitForSleepers(1);
    // 61 s past the last request crosses the sixty-second bound, and the stop happens on another
    // thread, hence the polling below.
    clock_.advance(61s);
    ASSERT_TRUE(eventually([&] { return !helper->childPid().has_value(); }));
    EXPECT_TRUE(log_.contains(LogLevel::info, "Index helper stopped"));

    // The next request starts a new child, and the stopped one must have been reaped.
    EXPECT_EQ(echo(*helper, "four"), "four");
    const int second = *helper->childPid();
    EXPECT_NE(second, first);
    expectReaped({first});
}

TEST_F(IndexHelperTest, NoZombieIsLeftAfterSeveralIdleStops) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    std::vector<int> pids;
    for (int round = 0; round < 4; ++round) {
        const auto reply = helper->send("ocr", "pid");
        // Asking the fake for its own pid and matching it with childPid shows the client talks to
        // the process it reports.
        EXPECT_EQ(reply.text, std::to_string(*helper->childPid()));
        pids.push_back(*helper->childPid());
        clock_.waitForSleepers(1);
        clock_.advance(61s);
        ASSERT_TRUE(eventually([&] { return !helper->childPid().has_value(); }));
    }
    // Distinct pids show that each round started a fresh child instead of reusing the stopped one.
    EXPECT_EQ(std::set<int>(pids.begin(), pids.end()).size(), pids.size());
    expectReaped(pids);
}

TEST_F(IndexHelperTest, ErrorReplyIsThrownAndTheChildKept) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    echo(*helper, "warm");
    const int pid = *helper->childPid();
    try {
        // The fake answers "error" with an error reply. The client throws its message, but keeps
        // the child because the exchange itself was well formed.
        helper->send("ocr", "error");
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "Something went wrong");
    }
    EXPECT_EQ(helper->childPid(), pid);
    // The idle stop still follows the failed request.
    clock_.waitForSleepers(1);
    clock_.advance(61s);
    EXPECT_TRUE(eventually([&] { return !helper->childPid().has_value(); }));
}

TEST_F(IndexHelperTest, CrashedHelperIsRestartedOnTheNextRequest) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    echo(*helper, "warm");
    const int first = *helper->childPid();
    try {
        // A crash while answering surfaces as "The index helper quit", and the client forgets the
        // dead child.
        helper->send("ocr", "crash");
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "The index helper quit");
    }
    EXPECT_FALSE(helper->childPid().has_value());
    EXPECT_TRUE(log_.contains(LogLevel::info, "Index helper stopped"));
    EXPECT_EQ(echo(*helper, "again"), "again");
    EXPECT_NE(*helper->childPid(), first);

    // A child that dies between two requests: the next request fails with the
    // write error or "quit", the one after that starts a new child.
    const int second = *helper->childPid();
    ::kill(second, SIGKILL);
    // The next request must meet a child that is already dead and reaped, not race its death.
    ASSERT_TRUE(eventually([&] { return launcher().unreapedChildren() == 0; }));
    // This request fails with a write error or "quit", depending on where the death is noticed,
    // and clears the child.
    EXPECT_THROW(echo(*helper, "lost"), EmbedError);
    EXPECT_FALSE(helper->childPid().has_value());
    EXPECT_EQ(echo(*helper, "back"), "back");
    expectReaped({first, second});
}

TEST_F(IndexHelperTest, BadRepliesAreErrorsAndStopTheChild) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    // "nan" and "inf" are no JSON literals, and "huge-float" parses but doesn't fit a float.
    // "oversized" passes a length bound, "truncated" exits before its newline, and "cut" sends a
    // broken line.
    const std::pair<const char*, const char*> cases[] = {
        {"nan", "not valid JSON"},
        {"inf", "not valid JSON"},
        {"huge-float", "not finite"},
        {"oversized", "longer than"},
        {"truncated", "The index helper quit"},
        {"cut", "not valid JSON"},
    };
    std::vector<int> pids;
    for (const auto& [path, message] : cases) {
        // Each bad reply stops the child, so each round warms up a new one first and records its
        // pid.
        echo(*helper, "warm");
        pids.push_back(*helper->childPid());
        try {
            const auto reply = helper->send("image", path);
            ADD_FAILURE() << path << " accepted";
        } catch (const EmbedError& e) {
            EXPECT_THAT(e.message(), HasSubstr(message)) << path;
        }
        EXPECT_FALSE(helper->childPid().has_value()) << path;
    }
    expectReaped(pids);
}

TEST_F(IndexHelperTest, RepliesAreJoinedFromPiecesAndExtraBytesKept) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    // The fake sends this reply in several pieces, which the client must join up to the newline.
    EXPECT_EQ(helper->send("ocr", "split").text, "split");
    // "two" makes the fake write two lines at once, and the client must keep the bytes after the
    // first newline.
    EXPECT_EQ(helper->send("ocr", "two").text, "first");
    // The second line was already read with the first; it answers the next request.
    EXPECT_EQ(helper->send("ocr", "silent").text, "second");
}

TEST_F(IndexHelperTest, HungHelperIsGivenUpAfterTheReplyBoundAndKilled) {
    IndexHelper::Options options;
    // The 300 ms bound holds only while `strict` is set, so the warm-up request, which also starts
    // the child, isn't held to it.
    options.replyTimeout = 300ms;
    launchers_.push_back(std::make_unique<PosixChildProcessLauncher>(FAKE_INDEX_HELPER, 200ms));
    PatientLauncher patient(launcher());
    IndexHelper helper("rogue", "vision.gguf", patient, clock_, Logger(log_, LogCategory::indexing),
                       options);
    echo(helper, "warm");
    const int pid = *helper.childPid();
    patient.strict = true;
    try {
        helper.send("image", "hang");
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_THAT(e.message(), HasSubstr("did not answer"));
    }
    // Strict is switched off before the next request, whose new child may be slow to start.
    patient.strict = false;
    EXPECT_FALSE(helper.childPid().has_value());
    expectReaped({pid});
    EXPECT_EQ(echo(helper, "next"), "next");
}

// Quitting: the request under way ends at once rather than when the helper is
// done with it, and a later one fails without starting another helper.
TEST_F(IndexHelperTest, ShuttingDownEndsTheRequestUnderWayAndStartsNoOther) {
    launchers_.push_back(std::make_unique<PosixChildProcessLauncher>(FAKE_INDEX_HELPER, 200ms));
    PatientLauncher patient(launcher());
    IndexHelper helper("rogue", "vision.gguf", patient, clock_,
                       Logger(log_, LogCategory::indexing));
    echo(helper, "warm");
    const int pid = *helper.childPid();
    // A snapshot of the read count taken before the blocking request, so the poll below notices
    // its read beginning.
    const int readsBefore = patient.reads;
    std::promise<std::string> failure;
    std::future<std::string> failed = failure.get_future();
    // send blocks while the fake hangs, so it runs on its own thread and passes its outcome
    // through the promise.
    std::thread request([&] {
        try {
            helper.send("image", "hang");
            failure.set_value("no error");
        } catch (const EmbedError& e) {
            failure.set_value(e.message());
        }
    });
    // shutDown must come while the request is blocked in its read. Calling it earlier would test a
    // request that never started.
    ASSERT_TRUE(eventually([&] { return patient.reads > readsBefore; }));

    helper.shutDown();
    // The ten-second wait is far below the 60 s read patience, so readiness shows shutDown ended
    // the read. The thread is joined before the ASSERT, because destroying a joinable std::thread
    // calls std::terminate.
    const bool ended = failed.wait_for(10s) == std::future_status::ready;
    request.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(failed.get(), "The index helper quit");
    expectReaped({pid});
    // After shutDown a request fails instead of starting another child.
    EXPECT_THROW(echo(helper, "later"), EmbedError);
    EXPECT_FALSE(helper.childPid().has_value());
}

TEST_F(IndexHelperTest, ChildEnvironmentLeavesOutDyldAndXCTestVariables) {
    ::setenv("DYLD_INSERT_LIBRARIES", "/tmp/x.dylib", 1);
    ::setenv("XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration", 1);
    ::setenv("XCTESTISH", "kept: prefixes are case-sensitive", 1);
    ::setenv("QUILLARK_KEPT", "a=b c", 1);
    // The user's own OMP_THREAD_LIMIT is saved so it can be restored after the test changes it.
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    const std::optional<std::string> savedLimit =
        limit ? std::optional<std::string>(limit) : std::nullopt;
    ::unsetenv("OMP_THREAD_LIMIT");
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    // The child starts at the first request, not at construction, so the variables must stay set
    // until this send returns.
    const std::string env = *helper->send("ocr", "env").text;
    ::unsetenv("DYLD_INSERT_LIBRARIES");
    ::unsetenv("XCTestConfigurationFilePath");
    ::unsetenv("XCTESTISH");
    ::unsetenv("QUILLARK_KEPT");
    EXPECT_THAT(env, Not(HasSubstr("DYLD_INSERT_LIBRARIES")));
    EXPECT_THAT(env, Not(HasSubstr("XCTestConfigurationFilePath")));
    // The filter matches case-sensitive prefixes, so XCTESTISH survives. Values with '=' and
    // spaces pass through unchanged.
    EXPECT_THAT(env, HasSubstr("\nXCTESTISH=kept: prefixes are case-sensitive\n"));
    EXPECT_THAT(env, HasSubstr("\nQUILLARK_KEPT=a=b c\n"));
    // The helper's OpenMP loops run on two threads unless the user chose a limit.
    EXPECT_THAT(env, HasSubstr("\nOMP_THREAD_LIMIT=2\n"));
    ::setenv("OMP_THREAD_LIMIT", "3", 1);
    // A new helper is needed because the first one's child already has its environment. The limit
    // of 3 set before its first request must be passed on unchanged.
    auto chosen = makeHelper(FAKE_INDEX_HELPER);
    const std::string chosenEnv = *chosen->send("ocr", "env").text;
    if (savedLimit) {
        ::setenv("OMP_THREAD_LIMIT", savedLimit->c_str(), 1);
    } else {
        ::unsetenv("OMP_THREAD_LIMIT");
    }
    EXPECT_THAT(chosenEnv, HasSubstr("\nOMP_THREAD_LIMIT=3\n"));
    EXPECT_THAT(chosenEnv, Not(HasSubstr("OMP_THREAD_LIMIT=2")));

    // "DYLDX" lacks the underscore of the DYLD_ prefix, and "xctest_path" differs from "XCTest" in
    // case, so both are kept.
    EXPECT_TRUE(IndexHelper::keepEnvironmentVariable("DYLDX"));
    EXPECT_FALSE(IndexHelper::keepEnvironmentVariable("DYLD_"));
    EXPECT_FALSE(IndexHelper::keepEnvironmentVariable("XCTest"));
    EXPECT_TRUE(IndexHelper::keepEnvironmentVariable("xctest_path"));
}

TEST_F(IndexHelperTest, ConcurrentCallersAreServedOneAtATime) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    std::vector<std::jthread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // 4 threads × 25 requests give 100 echoes; if exchanges interleaved, a thread would
            // receive another thread's value.
            for (int i = 0; i < 25; ++i) {
                const std::string value = std::to_string(t) + "-" + std::to_string(i);
                if (echo(*helper, value) != value) {
                    ++wrong;
                }
            }
        });
    }
    // Clearing the jthreads joins them all, so every caller has finished before the count is read.
    callers.clear();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(IndexHelperTest, ImageReplyWithoutAVectorGivesNone) {
    auto helper = makeHelper(FAKE_INDEX_HELPER);
    // A reply with text but no vector makes embedImage return no value rather than throw.
    EXPECT_FALSE(helper->embedImage("plain").has_value());  // answered with text only
}

TEST_F(IndexHelperTest, RealHelperRecognisesTwoLinesOfText) {
    TempDir dir;
    const std::string image = dir.file("note.png");
    test::writeTextPng(image, {"Pick up the dry cleaning", "Call Dana before 5 pm"});
    // The text model file is never written here, and recognition is still expected to work.
    auto helper = makeHelper(QUILLARK_EXECUTABLE, dir.file("text.gguf"));
    EXPECT_EQ(helper->recognizeText(image), "Pick up the dry cleaning\nCall Dana before 5 pm");

    // A missing picture is a failure of that picture, not of recognition.
    try {
        // TextRecognitionUnavailable is caught first, so that type fails the test even if it is
        // also an EmbedError.
        helper->recognizeText(dir.file("missing.png"));
        FAIL() << "no error";
    } catch (const TextRecognitionUnavailable& e) {
        FAIL() << e.what();
    } catch (const EmbedError&) {
    }
}

TEST_F(IndexHelperTest, RealHelperEmbedsImagesWithGeneratedModels) {
    TempDir dir;
    const std::string textModel = dir.file("text.gguf");
    const std::string visionEncoder = dir.file("vision.gguf");
    genmodel::writeTextModel(textModel, {});
    genmodel::writeProjector(visionEncoder, {});
    const std::string image = dir.file("picture.png");
    test::writeTextPng(image, {"A picture"}, 320, 200);

    launchers_.push_back(std::make_unique<PosixChildProcessLauncher>(QUILLARK_EXECUTABLE));
    IndexHelper helper(textModel, visionEncoder, launcher(), clock_,
                       Logger(log_, LogCategory::indexing));
    const std::optional<EmbeddingVector> vector = helper.embedImage(image);
    ASSERT_TRUE(vector.has_value());
    // 512 values whose squares sum to 1 within 1e-3, so the vector is unit length.
    ASSERT_EQ(vector->size(), 512u);
    double squares = 0;
    for (float value : *vector) {
        ASSERT_TRUE(std::isfinite(value));
        squares += double(value) * value;
    }
    EXPECT_NEAR(squares, 1.0, 1e-3);
    // The models stay loaded: the same picture gives the same vector, and a
    // file that is no picture is an error reply that leaves the helper running.
    const int pid = *helper.childPid();
    EXPECT_EQ(helper.embedImage(image), vector);
    // A model file is not an image: the helper sends an error reply and keeps running, as the next
    // check shows.
    EXPECT_THROW(helper.embedImage(textModel), EmbedError);
    EXPECT_EQ(helper.childPid(), pid);
    // Recognition works in the same process.
    EXPECT_EQ(helper.recognizeText(image), "A picture");
}

TEST_F(IndexHelperTest, RecognitionIsUnavailableWhenTheHelperCannotRunIt) {
    TempDir dir;
    const std::string image = dir.file("note.png");
    test::writeTextPng(image, {"Hello"}, 300, 120);

    auto unstartable = makeHelper("/nonexistent/quillark");
    // recognizeText turns a start failure into TextRecognitionUnavailable, while send throws
    // IndexHelper::StartFailure directly.
    EXPECT_THROW(unstartable->recognizeText(image), TextRecognitionUnavailable);
    EXPECT_THROW(unstartable->send("ocr", image), IndexHelper::StartFailure);

    // Without language data the helper starts but can't recognise anything.
    const char* previous = std::getenv("TESSDATA_PREFIX");
    const std::string saved = previous ? previous : "";
    ::setenv("TESSDATA_PREFIX", dir.path().c_str(), 1);
    auto noData = makeHelper(QUILLARK_EXECUTABLE, dir.file("text.gguf"));
    EXPECT_THROW(noData->recognizeText(image), TextRecognitionUnavailable);
    if (previous) {
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
}

}  // namespace
}  // namespace quillark
