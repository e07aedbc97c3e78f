// The long-lived tasks of the model: retention, the paste flow's timings,
// the previous application, the access behaviour, OCR's back-off and the
// orphan sweep. Time is virtual throughout.
#include <filesystem>
#include <fstream>

#include "ModelFixture.h"
#include "ScriptedCall.h"
#include "StubIndexHelper.h"
#include "fakes/ManualExecutor.h"
#include "model/OcrBacklogWatcher.h"
#include "store/StoreTestSupport.h"
#include "support/Images.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ModelFixture;

// The fixture adds pre-start storage and log counting to ModelFixture's platform, model and
// polling helpers.
class AppModelTasksTest : public ModelFixture {
  protected:
    // Clips stored before the model starts, last used `age` ago.
    void storeClips(int count, std::chrono::hours age = 0h,
                    std::optional<std::string> imagePath = std::nullopt) {
        // The fixture opens its own database on the data folder, before the model starts, and each
        // clip gets its own write.
        AppDatabase database(data.path());
        for (int i = 0; i < count; ++i) {
            Clip clip;
            // `stored_` keeps texts and hashes distinct across calls. For example, storeClips(3)
            // gives "old 00", "old 11" and "old 22", and a following storeClips(1) gives "old 03".
            clip.text = "old " + std::to_string(i) + std::to_string(stored_++);
            clip.contentHash = *clip.text;
            clip.createdAt = clip.lastUsedAt = platform.clock.now() - age;
            clip.imagePath = imagePath;
            // A clip with an image path is stored as an image clip, so it waits for OCR.
            if (imagePath) {
                clip.kind = ClipKind::image;
            }
            database.writer().write([&](Connection& db) { AppDatabase::insertClip(db, clip); });
        }
    }
    // Counts entries at any level whose message contains `text`. A prefix such as "Retention
    // removed" therefore matches lines for every count.
    int logged(const std::string& text) {
        int count = 0;
        for (const auto& entry : platform.log.entries()) {
            count += entry.fullMessage.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    int stored_ = 0;
};

TEST_F(AppModelTasksTest, RetentionRunsAtStartThenHourlyAndLogsOnlyRemovals) {
    // A limit of one clip with three stored, so the first pass must remove two.
    platform.defaults.persistent["history.maxClips"] = std::int64_t{1};
    storeClips(3);
    AppModel& model = started();
    ASSERT_TRUE(settleUntil([&] { return logged("Retention removed 2 clips") == 1; }));
    EXPECT_EQ(rows().size(), 1u);

    // Nothing to remove: no line.
    platform.main.advance(AppModel::retentionInterval);
    settleUntil([] { return false; }, 300ms);
    EXPECT_EQ(logged("Retention removed"), 1);

    copyText("new one");
    poll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    // Brings the clock to 1 ms before the next hourly pass. The new copy is still there.
    platform.main.advance(AppModel::retentionInterval - 1001ms);
    settleUntil([] { return false; }, 200ms);
    EXPECT_EQ(rows().size(), 2u);
    // The last millisecond reaches the pass, which trims the history back to one clip.
    platform.main.advance(1ms);
    ASSERT_TRUE(settleUntil([&] { return logged("Retention removed 1 clips") == 1; }));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(model.tasks().front(), "retentionLoop");
}

TEST_F(AppModelTasksTest, PastesAfterAMomentAndRestoresOnlyAnUntouchedPasteboard) {
    AppModel& model = started();
    copyText("the user's own");
    PasteboardSnapshot saved;
    // Saves the user's own clipboard, to be put back after the paste.
    model.snapshotPasteboard([&](PasteboardSnapshot taken) { saved = std::move(taken); });
    ASSERT_FALSE(saved.empty());
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = "pasted";
    model.copyClips({clip});
    const auto expected = platform.pasteboard.changeCount();
    model.pasteAndRestore(saved, expected, model.previousApp());

    // The keystroke goes out 150 ms after the call: nothing at 149 ms, one keystroke at 150 ms.
    platform.main.advance(149ms);
    EXPECT_TRUE(platform.keySender.posted().empty());
    platform.main.advance(1ms);
    EXPECT_EQ(platform.keySender.posted().size(), 1u);
    // The restore falls 500 ms after the call: the clip is still there at 499 ms and the user's
    // text is back at 500 ms.
    platform.main.advance(349ms);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "pasted");
    platform.main.advance(1ms);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "the user's own");
    // The restore's write is marked as the model's own change, so the watcher does not take it as
    // a new copy.
    EXPECT_TRUE(model.pasteboardWriter().isOwnChange(platform.pasteboard.changeCount()));

    // Something else copied within the half second: it stays.
    model.copyClips({clip});
    // The expected count is taken after copyClips. An outside copy at 300 ms changes the count, so
    // the restore at 500 ms is skipped.
    model.pasteAndRestore(saved, platform.pasteboard.changeCount(), model.previousApp());
    platform.main.advance(300ms);
    copyText("copied meanwhile");
    platform.main.advance(200ms);
    EXPECT_EQ(platform.keySender.posted().size(), 2u);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "copied meanwhile");

    // A copy whose contents are still being read when the restore is due
    // wins as well, and is recorded once they arrive.
    model.copyClips({clip});
    model.pasteAndRestore(saved, platform.pasteboard.changeCount(), model.previousApp());
    platform.main.advance(300ms);
    // An outside owner takes the clipboard, but its contents have not arrived. The changed owner
    // alone is enough to stop the restore.
    platform.pasteboard.beginOutsideCopy();
    platform.main.advance(200ms);
    EXPECT_EQ(platform.keySender.posted().size(), 3u);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "pasted");
    // The late contents arrive and are stored as the newest row, and nothing overwrote them.
    copyText("read late");
    poll();
    ASSERT_TRUE(settleUntil([&] {
        const auto all = rows();
        return !all.empty() && all.back().text == "read late";
    }));
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "read late");
}

TEST_F(AppModelTasksTest, AnEmptySnapshotNeverClearsThePastedClip) {
    AppModel& model = started();
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = "pasted";
    // Nothing could be read in time: an empty list, or an item with nothing in it.
    for (const PasteboardSnapshot& saved : {PasteboardSnapshot{}, PasteboardSnapshot{{}}}) {
        model.copyClips({clip});
        model.pasteAndRestore(saved, platform.pasteboard.changeCount(), model.previousApp());
        platform.main.advance(AppModel::pasteKeystrokeDelay + AppModel::pasteRestoreDelay);
        EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "pasted");
    }
    // The keystroke still went out both times; only the restore was skipped, with one line each
    // time.
    EXPECT_EQ(platform.keySender.posted().size(), 2u);
    EXPECT_EQ(logged("Nothing of the clipboard was saved before the paste: the pasted clip "
                     "stays on it"),
              2);
}

TEST_F(AppModelTasksTest, AClipboardTakenBeforeTheKeystrokeIsNeitherPastedNorRestoredOver) {
    AppModel& model = started();
    copyText("the user's own");
    PasteboardSnapshot saved;
    model.snapshotPasteboard([&](PasteboardSnapshot taken) { saved = std::move(taken); });
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = "pasted";
    struct Case {
        const char* name;
        // Runs 60 ms into the delay, before the keystroke's moment.
        std::function<void()> before;  // 60 ms after Return
        // Installed as `keySender.whileWaiting`, so it runs while the sender holds the keystroke
        // for the modifier keys.
        std::function<void()> whileModifiersDown;
        // The keystroke record expected for this case, or none when no keystroke may be posted.
        const char* posted;
        const char* logged;
    };
    const Case cases[] = {
        {"taken before the keystroke's moment", [&] { copyText("newcomer 1"); }, nullptr, nullptr,
         "Paste keystroke not sent: the clipboard changed before it went out"},
        // Its contents are still on their way: the change of owner is enough.
        {"taken while the sender waits for the modifiers", [] {},
         [&] { platform.pasteboard.beginOutsideCopy(); }, "not sent", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto posted = platform.keySender.posted();
        platform.keySender.whileWaiting = c.whileModifiersDown;
        model.copyClips({clip});
        model.pasteAndRestore(saved, platform.pasteboard.changeCount(), model.previousApp());
        // 60 ms in, the case's interference happens, and then the rest of both delays is run out.
        platform.main.advance(60ms);
        c.before();
        platform.main.advance(AppModel::pasteKeystrokeDelay + AppModel::pasteRestoreDelay);
        auto expected = posted;
        if (c.posted != nullptr) {
            expected.push_back(c.posted);
        }
        EXPECT_EQ(platform.keySender.posted(), expected);
        if (c.logged != nullptr) {
            EXPECT_EQ(logged(c.logged), 1);
        }
        // Whichever way the clipboard was taken, the saved snapshot is never restored over it.
        EXPECT_NE(platform.pasteboard.data(PasteboardType::string), "the user's own");
    }
    // No restore is left pending from the cases: a new copy keeps its place.
    copyText("newcomer 2");
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "newcomer 2");
    platform.keySender.whileWaiting = nullptr;
}

// The window pasted into closes right after Return and the focus goes to
// another one: the keys are for the window the user chose or for none, and
// the clip stays on the clipboard to paste by hand.
TEST_F(AppModelTasksTest, TheKeystrokeIsNotSentOnceTheWindowPastedIntoIsNoLongerInFront) {
    auto& workspace = platform.workspace;
    // The arguments are bundle id, name, process id and window number.
    const auto editor = workspace.application("org.example.Editor", "Editor", 100, 7);
    workspace.setFrontmost(editor);
    workspace.setWindowInFront(editor.window);
    AppModel& model = started();
    copyText("the user's own");
    PasteboardSnapshot saved;
    model.snapshotPasteboard([&](PasteboardSnapshot taken) { saved = std::move(taken); });
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = "echo pasted\n";
    model.copyClips({clip});
    model.pasteAndRestore(saved, platform.pasteboard.changeCount(), model.previousApp());

    platform.main.advance(60ms);
    const auto terminal = workspace.application("org.example.Terminal", "Terminal", 101, 8);
    workspace.activate(terminal);
    workspace.setWindowInFront(terminal.window);
    // The front window, and with it the previous app, has moved to the terminal before the
    // keystroke's moment.
    ASSERT_EQ(model.previousApp()->window, terminal.window);
    platform.main.advance(AppModel::pasteKeystrokeDelay + AppModel::pasteRestoreDelay);

    // The sender records "not sent" instead of typing into the terminal, and the clip is left in
    // place.
    EXPECT_EQ(platform.keySender.posted(), std::vector<std::string>{"not sent"});
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "echo pasted\n");
    EXPECT_EQ(logged("Paste keystroke not sent: the clip stays on the clipboard to paste by hand"),
              1);
}

TEST_F(AppModelTasksTest, ATerminalPastingTheTextSelectionGetsItsSelectionBack) {
    auto& workspace = platform.workspace;
    auto xterm = workspace.application("xterm", "XTerm", 101, 7);
    // A window class of XTerm makes this a terminal that pastes the text selection with
    // shift+insert.
    xterm.windowInstance = "xterm";
    xterm.windowClass = "XTerm";
    workspace.setFrontmost(xterm);
    AppModel& model = started();
    ASSERT_EQ(model.previousApp()->windowClass, "XTerm");
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = "ls -l";
    struct Case {
        const char* name;
        std::optional<std::string> selected;   // by the user before the paste
        std::optional<std::string> meanwhile;  // selected after the keystroke
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"the user's selection", "selected in the terminal", std::nullopt,
         "selected in the terminal"},
        {"nothing selected", std::nullopt, std::nullopt, std::nullopt},
        {"a selection made since", "selected before", "selected since", "selected since"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.pasteboard.selectFromOutside(c.selected);
        model.copyClips({clip});
        // An empty snapshot: this case concerns the text selection, not the clipboard.
        model.pasteAndRestore({}, platform.pasteboard.changeCount(), model.previousApp());
        platform.main.advance(AppModel::pasteKeystrokeDelay);
        // At the keystroke the selection holds the clip.
        EXPECT_EQ(platform.pasteboard.textSelection(), "ls -l");
        EXPECT_EQ(platform.keySender.posted().back(), "shift+insert");
        if (c.meanwhile) {
            platform.pasteboard.selectFromOutside(c.meanwhile);
        }
        // After the restore delay the selection is the user's one, none, or a newer selection,
        // which is left alone.
        platform.main.advance(AppModel::pasteRestoreDelay);
        EXPECT_EQ(platform.pasteboard.textSelection(), c.after);
    }
}

TEST_F(AppModelTasksTest, ThePreviousApplicationSurvivesOurOwnWindows) {
    auto& workspace = platform.workspace;
    workspace.setFrontmost(workspace.application("org.example.Editor", "Editor", 100));
    AppModel& model = started();
    ASSERT_TRUE(model.previousApp().has_value());
    EXPECT_EQ(model.previousApp()->bundleID, "org.example.Editor");

    // Our own process becoming frontmost does not replace the previous app.
    workspace.activate(
        workspace.application("com.orvek.Quillark", "Quillark", test::FakePlatform::ownProcessID));
    EXPECT_EQ(model.previousApp()->bundleID, "org.example.Editor");
    // Nothing frontmost does not replace it either.
    workspace.activate(std::nullopt);
    EXPECT_EQ(model.previousApp()->bundleID, "org.example.Editor");
    workspace.activate(workspace.application("org.example.Terminal", "Terminal", 101, 7));
    EXPECT_EQ(model.previousApp()->bundleID, "org.example.Terminal");

    // Activation targets the recorded window, 7, not just the application.
    EXPECT_TRUE(model.previousApp()->activate());
    ASSERT_EQ(workspace.activated().size(), 1u);
    EXPECT_EQ(workspace.activated()[0].window, 7u);
}

TEST_F(AppModelTasksTest, AccessIsReadAgainOnWakeAndActivation) {
    AppModel& model = started();
    int told = 0;
    QObject::connect(&model, &AppModel::accessBehaviorChanged, [&] { ++told; });
    // Wake with an unchanged value: the value is read again but nothing notifies.
    platform.systemEvents.wake();
    EXPECT_EQ(told, 0);
    platform.access.value = 3;
    platform.systemEvents.becomeActive();
    EXPECT_EQ(model.accessBehavior(), 3);
    // Two wakes with the same new value notify once, which brings the total to 2.
    platform.access.value = 0;
    platform.systemEvents.wake();
    platform.systemEvents.wake();
    EXPECT_EQ(model.accessBehavior(), 0);
    EXPECT_EQ(told, 2);
}

// The index helper cannot start here: each OCR pass ends at its first
// picture, which stays waiting. The next pass waits minutes, not the next copy.
TEST_F(AppModelTasksTest, OcrThatCannotRunBacksOffInsteadOfFollowingEveryCopy) {
    storeClips(1, 0h, "Images/a.png");
    AppModel& model = started();
    // The first pass tries to launch the helper once, then stops at the first picture.
    ASSERT_TRUE(settleUntil([&] { return platform.launcher.launches == 1; }));
    bool done = false;
    // A commit adds a second picture. It must not bring a new launch.
    model.database()->writer().asyncWrite(
        [](Connection& db) {
            Clip clip;
            clip.kind = ClipKind::image;
            clip.imagePath = "Images/b.png";
            clip.contentHash = "b";
            AppDatabase::insertClip(db, clip);
        },
        platform.main, [&] { done = true; }, [](std::exception_ptr) {});
    ASSERT_TRUE(settleUntil([&] { return done; }));
    settleUntil([] { return false; }, 300ms);
    EXPECT_EQ(platform.launcher.launches, 1);

    // Only the retry delay brings the next attempt.
    platform.main.advance(OcrBacklogWatcher::retryDelay);
    ASSERT_TRUE(settleUntil([&] { return platform.launcher.launches == 2; }));
    settleUntil([] { return false; }, 300ms);
    EXPECT_EQ(platform.launcher.launches, 2);
}

// The pass that is busy with one picture when another is captured reads the
// new one too, before or after it ends: no picture waits for the next copy.
TEST_F(AppModelTasksTest, AClipCapturedWhileAnOcrPassRunsGetsItsText) {
    fs::create_directories(data.path() / "Images");
    std::ofstream(data.path() / "Images" / "a.png", std::ios::binary) << test::encodeImage(40, 30);
    storeClips(1, 0h, "Images/a.png");
    auto helper = std::make_shared<test::StubIndexHelper>();
    test::ScriptedCall firstPicture;
    // `helper` is captured by reference. Only the first text request blocks, and it blocks until
    // the test lets it go.
    helper->onText([&firstPicture, &helper = *helper](const std::string& path) {
        if (helper.textRequests == 1) {
            firstPicture.await();
        }
        return "words of " + fs::path(path).filename().string();
    });
    options.indexHelper = helper;
    // Lets the pass go on whatever the test has asserted by then.
    const std::shared_ptr<void> release(nullptr, [&](void*) { firstPicture.succeed(); });
    started();
    ASSERT_TRUE(settleUntil([&] { return firstPicture.calls() == 1; }));

    platform.pasteboard.copyFromOutside(
        {PasteboardEntry{std::string(PasteboardType::png), test::encodeImage(50, 20)}});
    poll();
    // The second picture is stored while the first request is still blocked.
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    EXPECT_FALSE(rows()[1].ocrText.has_value()) << "waiting while the pass reads the first";
    firstPicture.succeed();

    ASSERT_TRUE(settleUntil([&] {
        const auto clips = rows();
        return clips[0].ocrText && clips[1].ocrText;
    }));
    for (const Clip& clip : rows()) {
        ASSERT_TRUE(clip.imagePath);
        EXPECT_EQ(*clip.ocrText, "words of " + fs::path(*clip.imagePath).filename().string());
    }
    // Two requests in all: each picture is read once, with no second request for the first.
    EXPECT_EQ(helper->textRequests, 2);
}

// A pass that fails (a waiting row it cannot read; the database refusing the
// text as a read-only or full one does) is not simply started again: each
// commit brings at most one more pass, and each pass one line.
TEST_F(AppModelTasksTest, AFailedOcrPassWaitsForTheNextCommit) {
    struct Case {
        const char* name;
        const char* breakage;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"unreadable row",
         "UPDATE clips SET created_at = 'not a date' WHERE image_path IS NOT NULL",
         "Could not read clips to OCR"},
        {"refused update",
         "CREATE TRIGGER refuse BEFORE UPDATE OF ocr_text ON clips "
         "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END",
         "Could not save OCR text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty data folder, a cleared log and no model.
        model.reset();
        platform.log.clear();
        fs::remove_all(data.path());
        fs::create_directories(data.path());
        storeClips(1, 0h, "Images/a.png");
        {
            AppDatabase database(data.path());
            database.writer().write([&](Connection& db) { db.executeScript(c.breakage); });
        }
        auto helper = std::make_shared<test::StubIndexHelper>();
        helper->onText([](const std::string&) { return std::string("words"); });
        options.indexHelper = helper;
        AppModel& app = started();
        // The first pass fails once and logs one line.
        ASSERT_TRUE(settleUntil([&] { return logged(c.failure) == 1; }));
        settleUntil([] { return false; }, 300ms);
        // No retry follows on its own.
        EXPECT_EQ(logged(c.failure), 1);

        // Each commit brings exactly one more failed pass and one more line, which makes 1 +
        // commit lines.
        for (int commit = 1; commit <= 3; ++commit) {
            SCOPED_TRACE(commit);
            bool done = false;
            app.database()->writer().asyncWrite(
                [commit](Connection& db) {
                    Clip clip;
                    clip.text = "commit " + std::to_string(commit);
                    clip.contentHash = *clip.text;
                    AppDatabase::insertClip(db, clip);
                },
                platform.main, [&] { done = true; }, [](std::exception_ptr) {});
            ASSERT_TRUE(settleUntil([&] { return done && logged(c.failure) == 1 + commit; }));
            settleUntil([] { return false; }, 300ms);
            EXPECT_EQ(logged(c.failure), 1 + commit);
        }
    }
}

class SweepTest : public ModelFixture {
  protected:
    // The fixture is given the manual executor, so work posted to it waits until `runAll()`.
    SweepTest() : ModelFixture(&actor) {}
    // Runs the queued work while the model still exists, then destroys the model.
    ~SweepTest() override {
        actor.runAll();
        model.reset();
    }
    // A file under the data folder written long before the sweep's cutoff.
    void oldFile(const std::string& relativePath, const std::string& bytes) {
        const fs::path file = data.path() / relativePath;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        // Dated ten minutes back.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    }
    test::ManualExecutor actor;
};

// The library's delete keeps an image clip's files for its undo; the sweep
// of the same run, which no longer finds the row, must leave them.
TEST_F(SweepTest, AnUndoAfterTheSweepGetsTheImageBack) {
    const std::string png = test::encodeImage(40, 30);
    Clip image;
    image.kind = ClipKind::image;
    image.contentHash = "an image";
    image.createdAt = image.lastUsedAt = platform.clock.now() - 1h;
    image.imagePath = "Images/kept.png";
    image.thumbPath = "Thumbnails/kept.png";
    oldFile(*image.imagePath, png);
    oldFile(*image.thumbPath, png);
    oldFile("Images/orphan.png", png);
    oldFile("Thumbnails/orphan.png", png);
    {
        AppDatabase database(data.path());
        test::startHistoryAt(database, std::chrono::system_clock::now() - 1h);
        image = database.writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, image); });
    }
    started();
    std::optional<std::vector<Clip>> deleted;
    // The true argument asks for the deleted clips. The callback receives them for the undo below.
    model->deleteClips({*image.id}, true, [&](std::vector<Clip> clips) { deleted = clips; });
    ASSERT_TRUE(settleUntil([&] { return deleted.has_value(); }));
    ASSERT_EQ(deleted->size(), 1u);

    // Capture runs only now, and with it the sweep.
    ASSERT_TRUE(settleUntil([&] {
        actor.runAll();
        return !fs::exists(data.path() / "Images/orphan.png") &&
               !fs::exists(data.path() / "Thumbnails/orphan.png");
    }));
    settle();
    // The deleted clip's files survive the sweep, although its row is gone.
    EXPECT_TRUE(fs::exists(data.path() / *image.imagePath));
    EXPECT_TRUE(fs::exists(data.path() / *image.thumbPath));

    bool restored = false;
    model->restoreClips(*deleted, [&] { restored = true; });
    ASSERT_TRUE(settleUntil([&] { return restored; }));
    // Restored whole, id included, with its image bytes unchanged.
    EXPECT_EQ(rows(), std::vector<Clip>{image});
    std::ifstream back(data.path() / *image.imagePath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), png);
}

// The sweep starts on the capture service's thread once capture runs, and
// reads the folders beside it: a capture handed over meanwhile is stored whole.
TEST_F(SweepTest, RemovesOrphansAndKeepsTheFilesOfACaptureInFlight) {
    {
        AppDatabase database(data.path());
        test::startHistoryAt(database, std::chrono::system_clock::now() - 1h);
    }
    fs::create_directories(data.path() / "Images");
    std::ofstream(data.path() / "Images" / "orphan.png") << "x";
    // Dated five minutes back.
    fs::last_write_time(data.path() / "Images" / "orphan.png",
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
    started();
    platform.pasteboard.copyFromOutside(
        {PasteboardEntry{std::string(PasteboardType::png), test::encodeImage(40, 30)}});
    poll();
    // The import, the sweep's start, the capture.
    ASSERT_TRUE(settleUntil([&] { return actor.pending() >= 3; }));
    // Running them all stores the capture and removes the orphan, and the new capture's image and
    // thumbnail exist.
    ASSERT_TRUE(settleUntil([&] {
        actor.runAll();
        return rows().size() == 1 && !fs::exists(data.path() / "Images" / "orphan.png");
    }));
    const Clip image = rows()[0];
    ASSERT_TRUE(image.imagePath && image.thumbPath);
    EXPECT_TRUE(fs::exists(data.path() / *image.imagePath));
    EXPECT_TRUE(fs::exists(data.path() / *image.thumbPath));
}

}  // namespace
}  // namespace quillark
