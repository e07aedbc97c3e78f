// The load check against real children of the real executable, over small
// generated models: one damaged so that llama.cpp aborts while loading it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "GeneratedModels.h"
#include "fakes/MemoryLog.h"
#include "genmodel/TextModelWriter.h"
#include "platform/Eventually.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "semantic/EmbedError.h"
#include "semantic/LlamaEmbedder.h"
#include "semantic/ModelLoadCheck.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::messageOf;
using ::testing::HasSubstr;

// Counts the children and remembers the last one's pid; with `arguments`, every
// child gets those in place of the ones asked for.
class RecordingLauncher final : public ChildProcessLauncher {
  public:
    // Wraps a real launcher on `executable`; with `arguments` empty, each child gets the arguments
    // the caller asked for, and with it set, `value_or` swaps them in for every launch.
    explicit RecordingLauncher(std::string executable,
                               std::optional<std::vector<std::string>> arguments = std::nullopt)
        : real_(std::move(executable)), arguments_(std::move(arguments)) {}

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment) override {
        // Counted before the launch, so a launch that throws still counts; `lastPid` is
        // overwritten by each successful one.
        ++launches;
        auto child = real_.launch(arguments_.value_or(arguments), environment);
        lastPid = child->pid();
        return child;
    }
    std::vector<std::string> currentEnvironment() const override {
        return real_.currentEnvironment();
    }

    std::atomic<int> launches{0};
    std::atomic<int> lastPid{0};

  private:
    PosixChildProcessLauncher real_;
    std::optional<std::vector<std::string>> arguments_;
};

class ModelLoadCheckTest : public ::testing::Test {
  protected:
    // Each test gets fresh copies in its own temporary directory, and only the copy is damaged, so
    // `model` stays loadable.
    ModelLoadCheckTest() {
        fs::copy_file(test::GeneratedModels::get().text, model);
        fs::copy_file(model, damaged);
        genmodel::damageToAbortOnLoad(damaged.string());
    }

    // Members are built in declaration order: `dir` comes first so `model` and `damaged` can use
    // its path, and `launcher` before `check`, which is built from it.
    test::TempDir dir;
    fs::path model = dir.path() / "model.gguf";
    fs::path damaged = dir.path() / "damaged.gguf";
    test::MemoryLog log;
    RecordingLauncher launcher{QUILLARK_EXECUTABLE};
    ModelLoadCheck check{launcher, Logger(log, LogCategory::indexing)};
};

// Asserts the exact message for a model that kills its loader, that the failure is logged as an
// error, and that this process survives to try again.
TEST_F(ModelLoadCheckTest, AModelThatAbortsTheEngineFailsInTheChildAlone) {
    EXPECT_EQ(messageOf([&] { check.verify(damaged); }),
              "Can't load damaged.gguf: it ended the process that tried it (the file may be "
              "damaged)");
    EXPECT_TRUE(log.contains(LogLevel::error,
                             "The embedding model could not be loaded: Can't "
                             "load damaged.gguf: it ended the process"));
    // A failure is not remembered: the file may be replaced by a good one.
    EXPECT_THAT(messageOf([&] { check.verify(damaged); }), HasSubstr("Can't load damaged.gguf"));
    // One launch per `verify`: nothing about the failed file was cached.
    EXPECT_EQ(launcher.launches, 2);
}

// A file the engine refuses gets the bare message; a missing file gets the prefix plus a reason,
// checked by `rfind(..., 0) == 0`, which is true only for a prefix match.
TEST_F(ModelLoadCheckTest, AModelTheEngineRefusesFailsWithTheEnginesMessage) {
    const fs::path notes = dir.path() / "notes.gguf";
    fs::copy_file(test::GeneratedModels::get().notAModel, notes);
    EXPECT_EQ(messageOf([&] { check.verify(notes); }), "Can't load notes.gguf");
    EXPECT_EQ(messageOf([&] {
                  check.verify(dir.path() / "missing.gguf");
              }).rfind("Can't load missing.gguf: ", 0),
              0u);
}

TEST_F(ModelLoadCheckTest, ASoundModelPassesOnceThenLoadsAndEmbedsHere) {
    EXPECT_EQ(messageOf([&] { check.verify(model); }), "(no error)");
    EXPECT_TRUE(log.contains(LogLevel::info, "Embedding model loaded in a separate process in"));
    // Once the check passes, the model is loaded in this very process.
    LlamaEmbedder embedder(model, log);
    EXPECT_EQ(embedder.embed({"hello"}).front().size(), LlamaEmbedder::kVectorLength);

    check.verify(model);
    // A second `verify` of the unchanged file starts no child.
    EXPECT_EQ(launcher.launches, 1) << "the same file is not tried again";

    // Moving the modification time forward an hour is enough for `verify` to launch again, so the
    // remembered result depends on the file's time as well as its path.
    fs::last_write_time(model, fs::last_write_time(model) + 1h);
    check.verify(model);
    EXPECT_EQ(launcher.launches, 2) << "a file changed since is";
}

TEST_F(ModelLoadCheckTest, AChildThatNeverAnswersIsGivenUpOnAndKilled) {
    // `/bin/sleep 600` replaces the real arguments, so the child never answers.
    RecordingLauncher hanging("/bin/sleep", std::vector<std::string>{"600"});
    ModelLoadCheck bounded(hanging, Logger(log, LogCategory::indexing), {200ms});
    EXPECT_THAT(messageOf([&] { bounded.verify(model); }),
                HasSubstr("Can't load model.gguf: it was still loading after 0.200 seconds"));
    const int pid = hanging.lastPid;
    // Once the child's /proc entry is gone, it has been killed and reaped.
    EXPECT_TRUE(test::eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

}  // namespace
}  // namespace quillark
