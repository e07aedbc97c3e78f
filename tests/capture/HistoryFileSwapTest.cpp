// The history file swapped under a running store: the open database would
// go on writing into a file nobody finds again, or through a link or FIFO
// into one that is not ours; the store refuses instead and says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "capture/ClipCaptureService.h"
#include "capture/StoreProblem.h"
#include "db/DatabaseError.h"
#include "fakes/ManualExecutor.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/HistoryFileMoved.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

TEST(HistoryFileSwap, ACopyIsNotStoredOnceTheFileIsNoLongerAtItsPath) {
    struct Case {
        const char* name;
        // Swaps the history in `folder` (its file `file`), moving the old
        // file to `kept` where it keeps it.
        std::function<void(const fs::path& folder, const fs::path& file, const fs::path& kept)>
            swap;
        bool keptHoldsTheOldFile;
    };
    const std::vector<Case> cases{
        {"the data folder deleted",
         [](const fs::path& folder, const fs::path&, const fs::path&) { fs::remove_all(folder); },
         false},
        {"the file moved away",
         [](const fs::path&, const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
         },
         true},
        {"the file replaced by a copy of itself",
         [](const fs::path&, const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             fs::copy_file(kept, file);
         },
         true},
        {"the file replaced by a link to another",
         [](const fs::path&, const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             fs::create_symlink(kept, file);
         },
         true},
        {"the file replaced by a FIFO",
         [](const fs::path&, const fs::path& file, const fs::path& kept) {
             fs::rename(file, kept);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path folder = dir.path() / "Quillark";
        fs::create_directories(folder);
        const fs::path file = folder / "quillark.sqlite";
        const fs::path kept = dir.path() / "elsewhere.sqlite";
        AppDatabase database(folder);
        test::ManualExecutor actor;
        ClipCaptureService service(database, ImageStore(folder, std::make_shared<QtImageCodec>()),
                                   actor);
        const Date now = Date(std::chrono::seconds(1'700'000'000));
        auto first = service.capture(CapturedContent::makeText("before"), {}, now);
        actor.runAll();
        ASSERT_NO_THROW(first.get());

        c.swap(folder, file, kept);
        auto second = service.capture(CapturedContent::makeText("after"), {}, now);
        actor.runAll();
        try {
            second.get();
            FAIL() << "stored into a file that is no longer the history";
        } catch (const HistoryFileMoved&) {
            EXPECT_EQ(storeProblemOf(std::current_exception()), StoreProblem::moved);
        }
        // Put back where it was, the history takes copies again.
        if (c.keptHoldsTheOldFile) {
            fs::remove(file);
            fs::rename(kept, file);
            auto third = service.capture(CapturedContent::makeText("back"), {}, now);
            actor.runAll();
            EXPECT_NO_THROW(third.get());
        }
    }
}

// Something put at the history's path before the start is never opened: a
// link would send the clips into a file we never made, a FIFO would hang the
// first read.
TEST(HistoryFileSwap, AtTheStartALinkOrFifoAtTheHistoryPathIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& target)> put;
        const char* said;
    };
    const std::vector<Case> cases{
        {"a link to a history elsewhere",
         [](const fs::path& file, const fs::path& target) { fs::create_symlink(target, file); },
         "symbolic link"},
        {"a dangling link",
         [](const fs::path& file, const fs::path&) { fs::create_symlink("/nonexistent/x", file); },
         "symbolic link"},
        {"a FIFO",
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path folder = dir.path() / "Quillark";
        fs::create_directories(folder);
        { AppDatabase elsewhere(dir.path()); }
        const fs::path target = dir.path() / "quillark.sqlite";
        const auto targetTime = fs::last_write_time(target);
        c.put(folder / "quillark.sqlite", target);
        try {
            AppDatabase database(folder);
            FAIL() << "opened";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::last_write_time(target), targetTime);
        EXPECT_FALSE(fs::exists("/nonexistent/x"));
    }
}

}  // namespace
}  // namespace quillark
