// Copies made by other programs travel the application model's whole capture
// road into the database: the watcher, the checks, the extractor, the job
// queue and the capture service, as the application wires them.
#include <QApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "X11ModelPlatform.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "store/ClipRecord.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11CaptureRoadTest : public ::testing::Test {
  protected:
    X11CaptureRoadTest() : platform(apps.path()) {
        test::writeHelperDesktopEntry(apps.path());
        AppModel::Options options;
        options.dataDirectory = [this] { return data.path(); };
        model = std::make_unique<AppModel>(platform.services(), options);
        model->start();
    }

    std::vector<Clip> clips() {
        return model->database()->writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
            return fetchClipRows(select);
        });
    }
    // xclip owns the clipboard with `text` until it is stopped.
    std::unique_ptr<Child> copy(const QByteArray& text) {
        return std::make_unique<Child>(
            "xclip", QStringList{"-quiet", "-selection", "clipboard", "-i"}, text);
    }
    // Copies a marker text and waits until the road has handled that change.
    void copyAndWaitForSkip(const QByteArray& text, const std::string& reason) {
        const auto copier = copy(text);
        ASSERT_TRUE(waitUntil([&] {
            return platform.log.contains(LogLevel::info, "Skipped clipboard change: " + reason);
        }));
    }

    test::TempDir data;
    test::TempDir apps;
    test::X11ModelPlatform platform;
    std::unique_ptr<AppModel> model;
};

TEST_F(X11CaptureRoadTest, CopiesOfOtherProgramsBecomeClips) {
    // The program in front while the copies are made.
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));

    auto text = copy("hello road");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    auto stored = clips();
    EXPECT_EQ(stored[0].kind, ClipKind::text);
    EXPECT_EQ(stored[0].text, "hello road");
    EXPECT_EQ(stored[0].sourceBundleID, "org.example.QuillarkHelper");
    EXPECT_EQ(stored[0].sourceAppName, "Quillark Test Helper");
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model->sourceApps().size() == 1; }));

    auto again = copy("hello road");
    ASSERT_TRUE(waitUntil([&] { return clips().front().dupCount == 2; }));
    EXPECT_EQ(clips().size(), 1u);

    const fs::path pngFile = data.path() / "copied.png";
    std::ofstream(pngFile, std::ios::binary) << test::encodeImage(300, 200);
    Child image("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                          QString::fromStdString(pngFile.string())});
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    const Clip imageClip = clips().back();
    EXPECT_EQ(imageClip.kind, ClipKind::image);
    ASSERT_TRUE(imageClip.imagePath && imageClip.thumbPath);
    EXPECT_TRUE(fs::exists(data.path() / *imageClip.imagePath));
    EXPECT_TRUE(fs::exists(data.path() / *imageClip.thumbPath));

    const std::string doc = (data.path() / "a report.txt").string();
    Child files(
        "xclip", {"-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"},
        QByteArray::fromStdString("file://" + (data.path() / "a%20report.txt").string() + "\r\n"));
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 3; }));
    EXPECT_EQ(clips().back().kind, ClipKind::file);
    EXPECT_EQ(clips().back().text, doc);

    // A password manager's copy is marked as such.
    const fs::path secret = data.path() / "secret";
    const fs::path hint = data.path() / "hint";
    std::ofstream(secret) << "hunter2";
    std::ofstream(hint) << "secret";
    Child manager(X11_HELPER,
                  {"own", "text/plain", QString::fromStdString(secret.string()),
                   "x-kde-passwordManagerHint", QString::fromStdString(hint.string())},
                  QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] {
        return platform.log.contains(
            LogLevel::info, "Skipped clipboard change: marker type x-kde-passwordManagerHint");
    }));

    // Written back by the model: its own change, recorded nowhere.
    Clip written;
    written.kind = ClipKind::text;
    written.text = "written back";
    model->copyClips({written});
    ASSERT_TRUE(waitUntil(
        [&] { return model->pasteboardWriter().isOwnChange(platform.pasteboard.changeCount()); }));

    // The last outside copy marks the end: everything before it was handled.
    auto last = copy("the last one");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 4; }));
    for (const auto& clip : clips()) {
        EXPECT_NE(clip.text, "hunter2");
        EXPECT_NE(clip.text, "written back");
    }
}

TEST_F(X11CaptureRoadTest, PausedDeniedAndExcludedCopiesAreNotRecorded) {
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));

    // Waits until the session's clipboard holds `text` and the watcher has
    // polled since, so the change has been handled (and refused) by then.
    const auto copyAndLetItBeHandled = [&](const QByteArray& text) {
        const auto copier = copy(text);
        EXPECT_TRUE(waitUntil([&] {
            return platform.pasteboard.data(PasteboardType::string) == text.toStdString();
        }));
        const int reads = platform.counting.changeCountReads;
        EXPECT_TRUE(waitUntil([&] { return platform.counting.changeCountReads > reads; }));
    };

    model->settings().setIsPaused(true);
    copyAndLetItBeHandled("while paused");
    model->settings().setIsPaused(false);

    model->setAccessBehavior(PasteboardAccess::alwaysDeny);
    copyAndLetItBeHandled("while denied");
    model->setAccessBehavior(PasteboardAccess::alwaysAllow);

    model->settings().insertExcludedBundleID("org.example.QuillarkHelper");
    auto excluded = copy("from an excluded program");
    ASSERT_TRUE(waitUntil([&] {
        return platform.log.contains(
            LogLevel::info, "Skipped clipboard change: excluded app org.example.QuillarkHelper");
    }));
    model->settings().removeExcludedBundleID("org.example.QuillarkHelper");

    auto allowed = copy("allowed at last");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].text, "allowed at last");
}

}  // namespace
}  // namespace quillark
