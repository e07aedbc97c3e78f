// Copies made by other programs travel the application model's whole capture
// road into the database: the watcher, the checks, the extractor, the job
// queue and the capture service, as the application wires them.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "X11Model.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "store/ClipRecord.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11CaptureRoadTest : public ::testing::Test, protected test::X11Model {
  protected:
    // An owner that lists `text` at once and sends it `delay` after it is asked.
    std::unique_ptr<Child> slowCopy(std::chrono::milliseconds delay, const QByteArray& text) {
        return std::make_unique<Child>(HOSTILE_OWNER,
                                       QStringList{"slow", QString::number(delay.count()), text},
                                       QByteArray(), false);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> all;
        for (const Clip& clip : clips()) {
            all.push_back(clip.text.value_or(""));
        }
        return all;
    }
    // A program in front, its window class `wmClass` unless empty.
    static std::unique_ptr<Child> frontProgram(const QString& wmClass = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!wmClass.isEmpty()) {
            environment.insert("HELPER_WM_CLASS", wmClass);
        }
        auto target = std::make_unique<Child>(X11_HELPER, QStringList{"target"}, QByteArray(),
                                              false, environment);
        EXPECT_TRUE(waitUntil([&] { return target->hasLineStartingWith("ready"); }));
        return target;
    }
    // A program that copies `text` with a window of class `wmClass`.
    std::unique_ptr<Child> copyFromClass(const QString& wmClass, const std::string& text) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RAW_OWNER_WM_CLASS", wmClass);
        auto owner = std::make_unique<Child>(RAW_OWNER, QStringList{"UTF8_STRING", textFile(text)},
                                             QByteArray(), true, environment);
        EXPECT_TRUE(waitUntil([&] { return owner->hasLine("ready"); }));
        return owner;
    }
    // A program that shows a toplevel of class `wmClass` (made on a second
    // connection that tells its process id when `apart`) and will copy
    // `text` with a window that has no names, once told to (see copyNow).
    std::unique_ptr<Child> ownerBehind(const QString& wmClass, bool apart,
                                       const std::string& text) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RAW_OWNER_TOPLEVEL_CLASS", wmClass);
        if (apart) {
            environment.insert("RAW_OWNER_TOPLEVEL_APART", "1");
        }
        auto owner = std::make_unique<Child>(RAW_OWNER, QStringList{"UTF8_STRING", textFile(text)},
                                             QByteArray(), false, environment);
        EXPECT_TRUE(waitUntil([&] { return owner->hasLine("shown"); }));
        return owner;
    }
    static void copyNow(Child& owner) {
        owner.write("copy\n");
        EXPECT_TRUE(waitUntil([&] { return owner.hasLine("ready"); }));
    }
    // Copies `text` as xclip does from a script: it forks, and its first
    // process, the one the X server was told of, is gone before the copy.
    // The copy ends when another program takes the clipboard.
    void forkedCopy(const std::string& text) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RAW_OWNER_FORK", "1");
        Child owner(RAW_OWNER, {"UTF8_STRING", textFile(text)}, QByteArray(), true, environment);
        EXPECT_TRUE(waitUntil([&] { return owner.finished(); }));
    }
    QString textFile(const std::string& text) {
        const fs::path file = data.path() / ("copied-" + std::to_string(++copies_));
        std::ofstream(file) << text;
        return QString::fromStdString(file.string());
    }
    void waitUntilInFront(const Child& program) {
        ASSERT_TRUE(waitUntil([&] {
            const auto front = platform.workspace.frontmostApplication();
            return front && front->processID == program.pid();
        }));
    }
    bool skipped(const std::string& reason) {
        return waitUntil([&] {
            return platform.log.contains(LogLevel::info, "Skipped clipboard change: " + reason);
        });
    }
    int copies_ = 0;

    // Copies a marker text and waits until the road has handled that change.
    void copyAndWaitForSkip(const QByteArray& text, const std::string& reason) {
        const auto copier = copy(text);
        ASSERT_TRUE(waitUntil([&] {
            return platform.log.contains(LogLevel::info, "Skipped clipboard change: " + reason);
        }));
    }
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
    // Named by the program that copied, not the one in front.
    EXPECT_EQ(stored[0].sourceBundleID, "xclip");
    EXPECT_EQ(stored[0].sourceAppName, "xclip");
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

    // Waits until the session's clipboard holds `text`: the change is
    // handled (and refused) the moment its contents are in.
    const auto copyAndLetItBeHandled = [&](const QByteArray& text) {
        const int reads = platform.counting.changeCountReads;
        const auto copier = copy(text);
        EXPECT_TRUE(waitUntil([&] {
            return platform.pasteboard.data(PasteboardType::string) == text.toStdString();
        }));
        EXPECT_GT(platform.counting.changeCountReads, reads);
    };

    model->settings().setIsPaused(true);
    copyAndLetItBeHandled("while paused");
    model->settings().setIsPaused(false);

    model->setAccessBehavior(PasteboardAccess::alwaysDeny);
    copyAndLetItBeHandled("while denied");
    model->setAccessBehavior(PasteboardAccess::alwaysAllow);

    model->settings().insertExcludedBundleID("org.example.QuillarkHelper");
    auto excluded = copyFromClass("quillark-test-helper", "from an excluded program");
    ASSERT_TRUE(waitUntil([&] {
        return platform.log.contains(
            LogLevel::info, "Skipped clipboard change: excluded app org.example.QuillarkHelper");
    }));
    model->settings().removeExcludedBundleID("org.example.QuillarkHelper");

    auto allowed = copy("allowed at last");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].text, "allowed at last");
}

TEST_F(X11CaptureRoadTest, ACopyIsNamedByTheProgramThatMadeItNotTheOneInFront) {
    std::ofstream(apps.path() / "org.example.RawOwner.desktop")
        << "[Desktop Entry]\nType=Application\nName=Raw Owner\n"
           "StartupWMClass=quillark-raw-owner\n";
    const auto front = frontProgram();
    ASSERT_EQ(platform.workspace.frontmostApplication()->bundleID, "org.example.QuillarkHelper");

    auto raw = copyFromClass("quillark-raw-owner", "from the raw owner");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].sourceBundleID, "org.example.RawOwner");
    EXPECT_EQ(clips()[0].sourceAppName, "Raw Owner");

    auto xclip = copy("from xclip");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    EXPECT_EQ(clips()[1].sourceBundleID, "xclip");
}

TEST_F(X11CaptureRoadTest, ACopyWhileOurWindowIsInFrontIsNotNamedAfterUs) {
    QLineEdit own;
    own.setWindowTitle("quillark own window");
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        const auto front = platform.workspace.frontmostApplication();
        return front && front->processID == ::getpid() && own.isActiveWindow();
    }));
    const auto ours = platform.workspace.frontmostApplication();

    auto xclip = copy("copied behind our window");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].sourceBundleID, "xclip");

    // A Qt program's clipboard window has no names of its own: its process
    // tells (the desktop entry of the helper runs x11_helper).
    const fs::path text = data.path() / "qt text";
    std::ofstream(text) << "copied by a Qt program";
    Child qt(X11_HELPER, {"own", "text/plain", QString::fromStdString(text.string())}, QByteArray(),
             false);
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    EXPECT_EQ(clips()[1].sourceBundleID, "org.example.QuillarkHelper");
    for (const Clip& clip : clips()) {
        EXPECT_NE(clip.sourceBundleID, ours->bundleID);
        EXPECT_NE(clip.sourceAppName, ours->name);
    }
}

TEST_F(X11CaptureRoadTest, APasswordManagerInFrontOrCopyingIsSkipped) {
    // xclip run for the password manager in front: skipped all the same.
    const auto manager = frontProgram("KeePassXC");
    auto xclip = copy("copied for the password manager");
    ASSERT_TRUE(skipped("password manager KeePassXC"));

    // The password manager copies while an ordinary program is in front.
    const auto editor = frontProgram();
    ASSERT_TRUE(waitUntil([&] {
        const auto front = platform.workspace.frontmostApplication();
        return front && front->processID == editor->pid();
    }));
    auto bitwarden = copyFromClass("Bitwarden", "copied by the password manager");
    ASSERT_TRUE(skipped("password manager Bitwarden"));

    auto last = copy("the last one");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].text, "the last one");
}

TEST_F(X11CaptureRoadTest, AnOwnerWindowWithoutNamesIsNamedByItsProgramsWindows) {
    std::ofstream(apps.path() / "libreoffice-writer.desktop")
        << "[Desktop Entry]\nType=Application\nName=LibreOffice Writer\n"
           "StartupWMClass=libreoffice-writer\n";
    struct Case {
        QString wmClass;
        bool apart;
        std::string skipReason;  // empty: recorded
    };
    for (const Case& c : {Case{"bitwarden", false, "password manager Bitwarden"},
                          Case{"1password", true, "password manager 1Password"},
                          Case{"libreoffice-writer", false, ""}}) {
        SCOPED_TRACE(c.wmClass.toStdString());
        const auto owner = ownerBehind(c.wmClass, c.apart, "copied by " + c.wmClass.toStdString());
        // Another program is in front when the copy is made.
        const auto front = frontProgram();
        waitUntilInFront(*front);
        copyNow(*owner);
        if (!c.skipReason.empty()) {
            EXPECT_TRUE(skipped(c.skipReason));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].text, "copied by libreoffice-writer");
    EXPECT_EQ(clips()[0].sourceBundleID, "libreoffice-writer");
    EXPECT_EQ(clips()[0].sourceAppName, "LibreOffice Writer");
}

TEST_F(X11CaptureRoadTest, AForkedCopyIsNotCreditedToTheProgramInFront) {
    const auto editor = frontProgram();
    waitUntilInFront(*editor);
    forkedCopy("copied by a script");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].sourceBundleID, std::nullopt);
    EXPECT_EQ(clips()[0].sourceAppName, std::nullopt);

    // Nor kept out for it, when the user excluded it.
    model->settings().insertExcludedBundleID("org.example.QuillarkHelper");
    forkedCopy("copied by a script again");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    EXPECT_EQ(clips()[1].text, "copied by a script again");

    // A password manager in front is trusted to tell all the same.
    {
        const auto manager = frontProgram("KeePassXC");
        waitUntilInFront(*manager);
        forkedCopy("copied for the password manager");
        ASSERT_TRUE(skipped("password manager KeePassXC"));
    }
    waitUntilInFront(*editor);
    auto last = copy("the last one");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 3; }));
    EXPECT_EQ(clips()[2].text, "the last one");
}

TEST_F(X11CaptureRoadTest, AnEntryInstalledWhileRunningNamesTheNextCopy) {
    // The program's own name would name it after another entry (the
    // interpreter or wrapper it runs in).
    std::ofstream(apps.path() / "org.example.Wrapper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Wrapper\nExec=x11_raw_owner\n";
    auto before = copyFromClass("KPSnapTest", "copied before the install");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].sourceBundleID, "org.example.Wrapper");

    std::ofstream(apps.path() / "keepassxc_keepassxc.desktop")
        << "[Desktop Entry]\nType=Application\nName=KeePassXC\nStartupWMClass=KPSnapTest\n";
    auto after = copyFromClass("KPSnapTest", "copied after the install");
    ASSERT_TRUE(skipped("password manager KeePassXC"));
    auto last = copy("the last one");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    EXPECT_EQ(clips()[1].text, "the last one");
}

TEST_F(X11CaptureRoadTest, ACopyIsRecordedTheMomentItIsReadWithNoPolling) {
    auto text = copy("told, not polled");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    EXPECT_EQ(clips()[0].text, "told, not polled");
    // Quiet: nothing looks at the clipboard on a schedule.
    const int reads = platform.counting.changeCountReads;
    waitUntil([] { return false; }, 1500ms);
    EXPECT_EQ(platform.counting.changeCountReads, reads);
    EXPECT_EQ(platform.counted.delayedJobsRun, 0);
}

TEST_F(X11CaptureRoadTest, TenCopiesTwentyMillisecondsApartAreTenClipsInOrder) {
    std::vector<std::unique_ptr<Child>> copiers;
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        const std::string text = "burst copy " + std::to_string(i);
        expected.push_back(text);
        // Each xclip takes the clipboard in its own time once started: the
        // next one starts 20 ms after it did, so the order is known.
        const auto owners = platform.pasteboard.ownerChangeCount();
        copiers.push_back(copy(QByteArray::fromStdString(text)));
        ASSERT_TRUE(
            waitUntil([&] { return platform.pasteboard.ownerChangeCount() > owners; }, 5000ms));
        waitUntil([] { return false; }, 20ms);
    }
    ASSERT_TRUE(waitUntil([&] { return clips().size() >= 10; }))
        << ::testing::PrintToString(texts());
    EXPECT_EQ(texts(), expected);
}

TEST_F(X11CaptureRoadTest, ANewerCopyIsReadWithoutWaitingForTheOlderOwnerStillAnswering) {
    // The older owner is asked for its text, and answers only after the
    // newer copy took the clipboard: that copy was replaced before anything
    // of it came, so only the newer one is recorded. The late answer lands
    // nowhere, and the next copy is recorded as usual.
    platform.pasteboard.setLogger(Logger(platform.log, LogCategory::capture));
    auto slow = slowCopy(400ms, "answered late");
    ASSERT_TRUE(waitUntil([&] { return slow->hasLine("asked"); }));
    auto quick = copy("copied meanwhile");
    ASSERT_TRUE(waitUntil([&] { return clips().size() >= 1; }));
    EXPECT_EQ(texts(), std::vector<std::string>{"copied meanwhile"});
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info, "Clipboard change not read: another copy replaced it before it was read"));
    waitUntil([] { return false; }, 600ms);
    auto next = copy("copied next");
    ASSERT_TRUE(waitUntil([&] { return clips().size() >= 2; }))
        << ::testing::PrintToString(texts());
    EXPECT_EQ(texts(), (std::vector<std::string>{"copied meanwhile", "copied next"}));
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "copied next");
}

TEST_F(X11CaptureRoadTest, ACopyStillBeingReadWhenThePasteRestoresWins) {
    auto before = copy("what the clipboard held before");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    const auto saved = test::snapshotOf(platform.pasteboard);
    ASSERT_TRUE(saved);
    Clip pasted;
    pasted.kind = ClipKind::text;
    pasted.text = "pasted";
    model->copyClips({pasted});
    model->pasteAndRestore(*saved, platform.pasteboard.changeCount(), model->previousApp());
    // Copied after the keystroke, before the restore is due; its text
    // arrives after that (yet within the reader's time limit).
    ASSERT_TRUE(waitUntil([&] { return platform.keys.posted().size() == 1; }));
    auto late = slowCopy(800ms, "copied just before the restore");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }))
        << ::testing::PrintToString(texts());
    EXPECT_EQ(clips()[1].text, "copied just before the restore");
    EXPECT_EQ(platform.keys.posted().size(), 1u);
    EXPECT_EQ(runToEnd("xclip", {"-o", "-selection", "clipboard"}),
              "copied just before the restore");
    EXPECT_EQ(clips().size(), 2u);
}

// The first start after an update migrates the history before capture
// starts (seconds for a large one), with the GUI thread busy and the event
// loop standing: what is copied meanwhile is recorded once the history is open.
class X11FirstStartTest : public ::testing::Test, protected test::X11Model {
  protected:
    X11FirstStartTest() : X11Model(Unstarted{}) {}

    // A history as the build before the per-application counts wrote it.
    void writeOlderHistory(int clips) {
        DatabasePool pool((data.path() / "quillark.sqlite").string());
        Migrator older;
        older.registerMigration("v1", &AppDatabase::migrateV1);
        older.registerMigration("v2", &AppDatabase::migrateV2);
        older.registerMigration("v3", &AppDatabase::migrateV3);
        older.migrate(pool);
        pool.write([&](Connection& db) {
            for (int i = 0; i < clips; ++i) {
                db.execute(
                    "INSERT INTO clips (created_at, last_used_at, kind, source_bundle_id, text, "
                    "content_hash) VALUES ('2026-01-02 03:04:05.000', '2026-01-02 "
                    "03:04:05.000', 'text', 'org.old', ?, ?)",
                    "old " + std::to_string(i), "old-hash-" + std::to_string(i));
            }
        });
    }
};

TEST_F(X11FirstStartTest, ACopyMadeWhileTheHistoryIsMigratedIsRecordedOnceItIsOpen) {
    writeOlderHistory(2000);
    std::unique_ptr<Child> copier;
    bool migrated = false;
    AppModel::Options options;
    options.dataDirectory = [this] { return data.path(); };
    options.startupStep = [&](std::string_view step) {
        if (step == "openDatabase") {
            // Copied as the migration begins; waited for without running the
            // event loop, as the start does not run it either.
            const fs::path file = data.path() / "copied";
            std::ofstream(file) << "copied while migrating";
            const auto owners = platform.pasteboard.ownerChangeCount();
            // From a file: writing to its input would need the event loop.
            copier = std::make_unique<Child>("xclip",
                                             QStringList{"-quiet", "-selection", "clipboard", "-i",
                                                         QString::fromStdString(file.string())});
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (platform.pasteboard.ownerChangeCount() == owners &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_GT(platform.pasteboard.ownerChangeCount(), owners);
        } else if (step == "captureService") {
            migrated = true;
        }
    };
    model = std::make_unique<AppModel>(platform.services(), options);
    model->start();
    ASSERT_TRUE(migrated);
    EXPECT_EQ(Migrator::appliedIdentifiers(model->database()->writer()).size(), 7u);
    // (The old clips are past the retention period and go.)
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = clips();
        return !stored.empty() && stored.back().text == "copied while migrating";
    }));
}

}  // namespace
}  // namespace quillark
