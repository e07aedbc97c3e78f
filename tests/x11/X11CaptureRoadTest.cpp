// Copies made by other programs travel the whole road into the database: the
// watcher, the skip rules, the extractor, the job queue and the capture
// service, wired the way the application wires them.
#include <QApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "X11Support.h"
#include "capture/CaptureJobConsumer.h"
#include "capture/ClipExtractor.h"
#include "capture/PasteboardWatcher.h"
#include "capture/PasteboardWriter.h"
#include "capture/SkipRules.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/QtMainExecutor.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/XcbWorkspace.h"
#include "store/ClipRecord.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

// The application's side of a copy: own writes, skip rules, extraction, queue.
class CaptureRoad {
  public:
    CaptureRoad(const fs::path& dataDir, const fs::path& appsDir, Log& log)
        : database_(dataDir),
          service_(database_, ImageStore(dataDir, std::make_shared<QtImageCodec>())),
          loggers_(log),
          workspace_(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(),
                     DesktopEntryIndex({appsDir}), clock_),
          consumer_(queue_, service_, loggers_.capture),
          watcher_(pasteboard_, clock_, main_, [this](Pasteboard& p) { handleChange(p); }) {
        watcher_.start();
    }

    PasteboardWriter& writer() { return writer_; }
    int ownChangesSeen() const { return ownChangesSeen_; }
    std::vector<Clip> clips() {
        return database_.writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
            return fetchClipRows(select);
        });
    }

  private:
    void handleChange(Pasteboard& pasteboard) {
        if (writer_.isOwnChange(pasteboard.changeCount())) {
            ++ownChangesSeen_;
            return;
        }
        ClipSource source;
        if (const auto app = workspace_.frontmostApplication()) {
            source = {app->bundleID, app->name};
        }
        if (const auto reason = skipReason(pasteboard.types(), source.bundleID, {})) {
            loggers_.capture.info("Skipped clipboard change: %{public}s", {reason->logText()});
            return;
        }
        if (auto content = ClipExtractor::extract(pasteboard, loggers_.capture)) {
            queue_.push({std::move(*content), std::move(source), clock_.now()});
        }
    }

    AppDatabase database_;
    ClipCaptureService service_;
    Loggers loggers_;
    SystemClock clock_;
    QObject context_;
    QtMainExecutor main_{&context_};
    QtPasteboard pasteboard_{QGuiApplication::clipboard()};
    PasteboardWriter writer_{pasteboard_};
    XcbWorkspace workspace_;
    CaptureJobQueue queue_;
    CaptureJobConsumer consumer_;
    PasteboardWatcher watcher_;
    int ownChangesSeen_ = 0;
};

TEST(X11CaptureRoadTest, CopiesOfOtherProgramsBecomeClips) {
    test::TempDir data;
    test::TempDir apps;
    std::ofstream(apps.path() / "org.example.QuillarkHelper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quillark Test Helper\n"
           "StartupWMClass=quillark-test-helper\nExec=x11_helper\n";
    test::MemoryLog log;
    CaptureRoad road(data.path(), apps.path(), log);

    // The program in front while the copies are made.
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));

    Child text("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "hello road");
    ASSERT_TRUE(waitUntil([&] { return road.clips().size() == 1; }));
    auto clips = road.clips();
    EXPECT_EQ(clips[0].kind, ClipKind::text);
    EXPECT_EQ(clips[0].text, "hello road");
    EXPECT_EQ(clips[0].sourceBundleID, "org.example.QuillarkHelper");
    EXPECT_EQ(clips[0].sourceAppName, "Quillark Test Helper");

    Child again("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "hello road");
    ASSERT_TRUE(waitUntil([&] { return road.clips().front().dupCount == 2; }));
    EXPECT_EQ(road.clips().size(), 1u);

    const fs::path pngFile = data.path() / "copied.png";
    std::ofstream(pngFile, std::ios::binary) << test::encodeImage(300, 200);
    Child image("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                          QString::fromStdString(pngFile.string())});
    ASSERT_TRUE(waitUntil([&] { return road.clips().size() == 2; }));
    const Clip imageClip = road.clips().back();
    EXPECT_EQ(imageClip.kind, ClipKind::image);
    ASSERT_TRUE(imageClip.imagePath && imageClip.thumbPath);
    EXPECT_TRUE(fs::exists(data.path() / *imageClip.imagePath));
    EXPECT_TRUE(fs::exists(data.path() / *imageClip.thumbPath));

    const std::string doc = (data.path() / "a report.txt").string();
    Child files(
        "xclip", {"-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"},
        QByteArray::fromStdString("file://" + (data.path() / "a%20report.txt").string() + "\r\n"));
    ASSERT_TRUE(waitUntil([&] { return road.clips().size() == 3; }));
    EXPECT_EQ(road.clips().back().kind, ClipKind::file);
    EXPECT_EQ(road.clips().back().text, doc);

    const fs::path secret = data.path() / "secret";
    const fs::path hint = data.path() / "hint";
    std::ofstream(secret) << "hunter2";
    std::ofstream(hint) << "secret";
    Child manager(X11_HELPER,
                  {"own", "text/plain", QString::fromStdString(secret.string()),
                   "x-kde-passwordManagerHint", QString::fromStdString(hint.string())},
                  QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(LogLevel::info,
                            "Skipped clipboard change: marker type x-kde-passwordManagerHint");
    }));

    Clip written;
    written.kind = ClipKind::text;
    written.text = "written back";
    road.writer().write(written, ImageStore(data.path(), nullptr));
    ASSERT_TRUE(waitUntil([&] { return road.ownChangesSeen() == 1; }));

    clips = road.clips();
    ASSERT_EQ(clips.size(), 3u);
    for (const auto& clip : clips) {
        EXPECT_NE(clip.text, "hunter2");
        EXPECT_NE(clip.text, "written back");
    }
}

}  // namespace
}  // namespace quillark
