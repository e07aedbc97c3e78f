// The road of a copy through the model: checks in order, the queue, the
// consumer, and the lists that follow the database.
#include "ModelFixture.h"
#include "capture/CaptureJobConsumer.h"
#include "db/FileIdentity.h"
#include "fakes/ManualExecutor.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/HistoryFileWatch.h"
#include "support/ActingAsNobody.h"
#include "support/Images.h"
#include "support/QtWait.h"

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::ModelFixture;

class AppModelCaptureTest : public ModelFixture {
  protected:
    // Copies `text` and checks that it is the one row stored: no copy before
    // it was.
    void copyLastAndExpectItAlone(const std::string& text) {
        copyText(text);
        poll();
        ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
        settleUntil([] { return false; }, 300ms);
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0].text, text);
    }
};

TEST_F(AppModelCaptureTest, ACopyBecomesARowThenARecentClipAndASource) {
    platform.workspace.setFrontmost(
        platform.workspace.application("org.gnome.TextEditor", "Text Editor", 100));
    AppModel& model = started();
    int recentTold = 0;
    QObject::connect(&model, &AppModel::recentClipsChanged, [&] { ++recentTold; });

    copyText("hello");
    poll();
    ASSERT_TRUE(settleUntil([&] { return model.recentClips().size() == 1; }));
    EXPECT_EQ(model.recentClips()[0].text, "hello");
    EXPECT_EQ(model.recentClips()[0].sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(model.recentClips()[0].sourceAppName, "Text Editor");
    ASSERT_TRUE(settleUntil([&] { return model.sourceApps().size() == 1; }));
    EXPECT_EQ(model.sourceApps()[0], (SourceApp{"org.gnome.TextEditor", "Text Editor"}));
    EXPECT_EQ(recentTold, 1);

    // No application in front, then one without an identity: neither can be
    // excluded, the name is kept.
    platform.workspace.setFrontmost(std::nullopt);
    copyText("from nowhere");
    poll();
    platform.workspace.setFrontmost(platform.workspace.application(std::nullopt, "Nameless", 101));
    copyText("from a nameless one");
    poll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 3; }));
    const auto stored = rows();
    EXPECT_EQ(stored[1].sourceBundleID, std::nullopt);
    EXPECT_EQ(stored[1].sourceAppName, std::nullopt);
    EXPECT_EQ(stored[2].sourceBundleID, std::nullopt);
    EXPECT_EQ(stored[2].sourceAppName, "Nameless");
}

// A view that drops its stream hears nothing more, even of lists already on
// their way to the GUI thread.
TEST_F(AppModelCaptureTest, ADroppedSearchStreamDeliversNothing) {
    AppModel& model = started();
    int kept = 0;
    int dropped = 0;
    auto keep = model.searchStream("", {}, ClipSort::lastUsed, AppModel::panelSearchLimit);
    auto drop = model.searchStream("", {}, ClipSort::lastUsed, AppModel::librarySearchLimit);
    ASSERT_TRUE(keep && drop);
    QObject::connect(keep.get(), &SearchStream::batch, [&] { ++kept; });
    QObject::connect(drop.get(), &SearchStream::batch, [&] { ++dropped; });
    ASSERT_TRUE(settleUntil([&] { return kept >= 1 && dropped >= 1; }));
    copyText("new");
    poll();
    // Wait for the commit without running the GUI thread's jobs, so the dropped
    // stream's re-run is still in flight or already queued when it is dropped.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rows().size() != 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rows().size(), 1u);
    // Start-up's own commits may have re-run both streams already.
    const int droppedBefore = dropped;
    drop.reset();
    ASSERT_TRUE(settleUntil([&] { return keep->clips().size() == 1; }));
    EXPECT_EQ(dropped, droppedBefore);
}

TEST_F(AppModelCaptureTest, RecentClipsAreAtMostFifteenPinnedFirst) {
    AppModel& model = started();
    for (int i = 0; i < 20; ++i) {
        copyText("clip " + std::to_string(i));
        poll();
    }
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 20; }));
    const auto oldest = *rows().front().id;
    bool pinned = false;
    model.setPinned(*model.database(), true, {oldest}, [&] { pinned = true; });
    ASSERT_TRUE(settleUntil([&] {
        return pinned && !model.recentClips().empty() && model.recentClips().front().pinned;
    }));
    ASSERT_EQ(model.recentClips().size(), 15u);
    EXPECT_EQ(model.recentClips()[0].text, "clip 0");
    EXPECT_EQ(model.recentClips()[1].text, "clip 19");
    EXPECT_EQ(model.recentClips()[14].text, "clip 6");
}

// A marker type on the pasteboard shows whether its types were read at all:
// the skip is logged only after the access check let the change through.
TEST_F(AppModelCaptureTest, OnlyUndecidedAndAllowedAccessReadThePasteboard) {
    AppModel& model = started();
    const std::string line = "Skipped clipboard change: marker type org.nspasteboard.ConcealedType";
    for (const auto& [access, read] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, false}, {2, true}, {3, false}, {7, false}}) {
        platform.log.clear();
        model.setAccessBehavior(access);
        copyText("secret", {{"org.nspasteboard.ConcealedType", ""}});
        poll();
        EXPECT_EQ(platform.log.contains(LogLevel::info, line), read) << access;
    }
    platform.access.value = 0;
    model.refreshAccessBehavior();
    copyText("undecided");
    poll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows()[0].text, "undecided");
}

TEST_F(AppModelCaptureTest, SkipsPausedOwnMarkedAndExcludedChanges) {
    AppModel& model = started();
    model.settings().insertExcludedBundleID("org.example.Excluded");

    model.settings().setIsPaused(true);
    copyText("while paused");
    poll();
    model.settings().setIsPaused(false);

    platform.workspace.setFrontmost(
        platform.workspace.application("org.example.Excluded", "Excluded", 100));
    copyText("excluded", {{"org.nspasteboard.TransientType", ""}});
    poll();
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info, "Skipped clipboard change: marker type org.nspasteboard.TransientType"));
    copyText("excluded");
    poll();
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info, "Skipped clipboard change: excluded app org.example.Excluded"));
    platform.workspace.setFrontmost(
        platform.workspace.application("org.keepassxc.KeePassXC", "KeePassXC", 102));
    copyText("password");
    poll();
    EXPECT_TRUE(platform.log.contains(LogLevel::info,
                                      "Skipped clipboard change: password manager KeePassXC"));

    // Written back by this program: its own change.
    platform.workspace.setFrontmost(std::nullopt);
    Clip back;
    back.kind = ClipKind::text;
    back.text = "written back";
    model.copyClips({back});
    poll();
    copyLastAndExpectItAlone("kept");
}

TEST_F(AppModelCaptureTest, TheProgramThatCopiedIsTheSourceNeverThisOne) {
    auto editor = platform.workspace.application("org.gnome.TextEditor", "Text Editor", 100);
    editor.client = 0x400000;
    const auto ours =
        platform.workspace.application("org.example.Quillark", "Quillark", platform.ownProcessID);
    // Owners that can't be named: `client` the display connection of their window.
    const auto unnamed = [](std::optional<int> pid, std::uint32_t client) {
        ProgramTraits owner;
        owner.processID = pid;
        owner.client = client;
        return owner;
    };
    struct Case {
        const char* text;
        std::optional<RunningApplication> frontmost;
        std::optional<ProgramTraits> owner;
        std::optional<std::string> source;
    };
    const std::vector<Case> cases = {
        // A Tk program copies with the editor in front.
        {"by its owner", editor, ProgramTraits{"wish", "Tk", 300, "wish8.6"}, "Tk"},
        {"by the owner's program", editor, ProgramTraits{{}, {}, 301, "xclip"}, "xclip"},
        // Nothing known of the owner: the application in front stands in.
        {"owner unknown", editor, std::nullopt, "org.gnome.TextEditor"},
        {"owner's window gone", editor, ProgramTraits{}, "org.gnome.TextEditor"},
        // An unnamed owner stands for the application in front only when that
        // is its own window: xclip forked, its process gone, copies for no one.
        {"forked owner", editor, unnamed(302, 0x600000), std::nullopt},
        {"foreign process only", editor, ProgramTraits{{}, {}, 302, {}}, std::nullopt},
        {"owner of the window in front", editor, unnamed(302, 0x400000), "org.gnome.TextEditor"},
        {"owner in the process in front", editor, unnamed(100, 0x600000), "org.gnome.TextEditor"},
        // One of this program's windows in front.
        {"ours in front, owner known", ours, ProgramTraits{{}, {}, 303, "xclip"}, "xclip"},
        {"ours in front, owner unknown", ours, std::nullopt, std::nullopt},
        {"nothing in front, owner unknown", std::nullopt, std::nullopt, std::nullopt},
    };
    started();
    for (const auto& c : cases) {
        platform.workspace.setFrontmost(c.frontmost);
        platform.pasteboard.setOwner(c.owner);
        copyText(c.text);
        poll();
    }
    ASSERT_TRUE(settleUntil([&] { return rows().size() == cases.size(); }));
    const auto stored = rows();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(stored[i].text, cases[i].text);
        EXPECT_EQ(stored[i].sourceBundleID, cases[i].source) << cases[i].text;
        EXPECT_NE(stored[i].sourceAppName, "Quillark") << cases[i].text;
    }
}

TEST_F(AppModelCaptureTest, APasswordManagerOnEitherSideOrTheExcludedAppThatCopiedIsSkipped) {
    AppModel& model = started();
    model.settings().insertExcludedBundleID("org.example.Excluded");
    const auto editor = platform.workspace.application("org.gnome.TextEditor", "Text Editor", 100);
    auto keepass = platform.workspace.application("org.example.unknown", "KeePassXC", 101);
    keepass.windowClass = "KeePassXC";
    auto excluded = platform.workspace.application("org.example.Excluded", "Excluded", 102);
    excluded.client = 0x400000;
    // xclip forked: another connection than the window in front's, its process gone.
    ProgramTraits forked;
    forked.processID = 205;
    forked.client = 0x600000;
    struct Case {
        std::optional<RunningApplication> frontmost;
        std::optional<ProgramTraits> owner;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {editor, ProgramTraits{"keepassxc", "KeePassXC", 200, "keepassxc"},
         "password manager KeePassXC"},
        {editor, ProgramTraits{{}, {}, 201, "bitwarden"}, "password manager Bitwarden"},
        // A program copying for the password manager in front (its clipboard helper).
        {keepass, ProgramTraits{{}, {}, 202, "xclip"}, "password manager KeePassXC"},
        {keepass, std::nullopt, "password manager KeePassXC"},
        {keepass, forked, "password manager KeePassXC"},
        {editor, ProgramTraits{{}, "org.example.Excluded", 203, {}},
         "excluded app org.example.Excluded"},
        {excluded, std::nullopt, "excluded app org.example.Excluded"},
        {excluded, ProgramTraits{{}, {}, 206, {}, 0x400000}, "excluded app org.example.Excluded"},
    };
    for (const auto& c : cases) {
        platform.workspace.setFrontmost(c.frontmost);
        platform.pasteboard.setOwner(c.owner);
        copyText("secret");
        poll();
        EXPECT_TRUE(platform.log.contains(LogLevel::info, "Skipped clipboard change: " + c.reason))
            << c.reason;
        platform.log.clear();
    }
    // The excluded application in front made neither copy.
    platform.workspace.setFrontmost(excluded);
    platform.pasteboard.setOwner(ProgramTraits{{}, {}, 204, "xclip"});
    copyText("kept from xclip");
    poll();
    platform.pasteboard.setOwner(forked);
    copyText("kept from a forked xclip");
    poll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    settleUntil([] { return false; }, 300ms);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].text, "kept from xclip");
    EXPECT_EQ(rows()[1].text, "kept from a forked xclip");
}

TEST(AppModelSkipReasonTest, MarkerTypesComeFirstThenApplications) {
    const std::set<std::string> excluded = {"org.example.Excluded"};
    const auto app = [](std::string id) {
        RunningApplication a;
        a.bundleID = std::move(id);
        return std::optional<RunningApplication>(std::move(a));
    };
    struct Case {
        std::vector<std::string> types;
        std::optional<RunningApplication> owner;
        std::optional<RunningApplication> frontmost;
        std::optional<SkipReason> reason;
    };
    using K = SkipReason::Kind;
    const std::vector<Case> cases = {
        {{"public.utf8-plain-text"}, app("org.example.Other"), app("xclip"), std::nullopt},
        {{"org.nspasteboard.TransientType", "org.nspasteboard.ConcealedType"},
         app("org.example.Excluded"),
         std::nullopt,
         SkipReason{K::markerType, "org.nspasteboard.TransientType"}},
        {{"public.utf8-plain-text", "x-kde-passwordManagerHint"},
         std::nullopt,
         std::nullopt,
         SkipReason{K::markerType, "x-kde-passwordManagerHint"}},
        {{"public.utf8-plain-text"},
         app("org.example.Excluded"),
         app("xclip"),
         SkipReason{K::excludedApp, "org.example.Excluded"}},
        {{"public.utf8-plain-text"}, app("xclip"), app("org.example.Excluded"), std::nullopt},
        {{"public.utf8-plain-text"},
         app("xclip"),
         app("com.bitwarden.desktop"),
         SkipReason{K::passwordManager, "Bitwarden"}},
        {{"public.utf8-plain-text"}, app("ORG.EXAMPLE.EXCLUDED"), std::nullopt, std::nullopt},
        {{"public.utf8-plain-text"}, std::nullopt, std::nullopt, std::nullopt},
        {{}, app("org.example.Other"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppModel::skipReason(c.types, c.owner, c.frontmost, excluded), c.reason);
    }
    for (const char* id :
         {"com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
          "com.apple.Passwords", "com.apple.keychainaccess"}) {
        const auto reason = AppModel::skipReason({}, std::nullopt, app(id), {});
        ASSERT_TRUE(reason) << id;
        EXPECT_EQ(reason->kind, K::passwordManager) << id;
    }
}

using test::ActingAsNobody;

// Runs with one clip stored, then moves the history file to "moved.sqlite"
// and puts a link to it at its path, and copies "one" and "two", which wait.
class HistoryBehindALinkTest : public AppModelCaptureTest {
  protected:
    void copyBehindALink() {
        started();
        copyText("before");
        poll();
        ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
        std::filesystem::rename(file, elsewhere);
        std::filesystem::create_symlink(elsewhere, file);
        for (const char* text : {"one", "two"}) {
            copyText(text);
            poll();
        }
        ASSERT_TRUE(settleUntil([&] { return model->storeProblem().has_value(); }));
    }

    const std::filesystem::path file = data.path() / "quillark.sqlite";
    const std::filesystem::path elsewhere = data.path() / "moved.sqlite";
};

// The history file is moved away and a link put in its place while the
// application runs: the copies wait instead of going into the moved file
// (or through the link), the user is told, and once the file is back they
// are stored in order.
TEST_F(HistoryBehindALinkTest, AHistoryFileSwappedWhileRunningIsShownAndNoCopyIsLost) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(copyBehindALink());
    EXPECT_EQ(model->storeProblem(), StoreProblem::moved);
    EXPECT_EQ(model->saveProblemTexts(),
              std::vector<std::string>{"Quillark can't save new clips: the history file was "
                                       "moved, replaced or deleted"});
    // The consumer waits for the files to change, the watch for its next look.
    platform.clock.waitForSleepers(2);
    platform.clock.advance(CaptureJobConsumer::fileCheckInterval);
    platform.clock.waitForSleepers(2);
    settle();
    EXPECT_EQ(rows().size(), 1u);

    fs::remove(file);
    fs::rename(elsewhere, file);
    platform.clock.advance(CaptureJobConsumer::fileCheckInterval);
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 3; }));
    std::vector<std::string> texts;
    for (const Clip& clip : rows()) {
        texts.push_back(clip.text.value_or(""));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "one", "two"}));
    EXPECT_TRUE(settleUntil([&] { return !model->storeProblem(); }));
}

// The history file moved away while nothing is copied: within a few seconds
// a fresh history takes its place and the windows show it, so the next copy
// is stored where the next start finds it.
TEST_F(AppModelCaptureTest, AHistoryFileGoneGivesWayToAFreshHistoryWithoutACopy) {
    namespace fs = std::filesystem;
    started();
    copyText("before");
    poll();
    ASSERT_TRUE(settleUntil([&] { return model->recentClips().size() == 1; }));
    fs::rename(data.path() / "quillark.sqlite", data.path() / "moved.sqlite");
    platform.clock.waitForSleepers(1);
    platform.clock.advance(HistoryFileWatch::interval);
    EXPECT_TRUE(settleUntil([&] { return model->recentClips().empty(); }));
    EXPECT_FALSE(model->storeProblem());

    copyText("after");
    poll();
    ASSERT_TRUE(settleUntil([&] { return model->recentClips().size() == 1; }));
    EXPECT_EQ(model->recentClips()[0].text, "after");
    EXPECT_FALSE(model->storeProblem());
    model.reset();
    started();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].text, "after");
}

// Copies wait while a link stands at the history's path; once it is gone
// and nothing took its place, they go into a fresh history and the message
// clears.
TEST_F(HistoryBehindALinkTest, CopiesWaitingGoIntoAFreshHistoryOnceTheLinkIsGone) {
    ASSERT_NO_FATAL_FAILURE(copyBehindALink());
    // The consumer has noted the files as they were when the store failed.
    platform.clock.waitForSleepers(2);
    std::filesystem::remove(file);
    platform.clock.advance(CaptureJobConsumer::fileCheckInterval);
    ASSERT_TRUE(settleUntil([&] { return model->recentClips().size() == 2; }));
    EXPECT_EQ(model->recentClips()[0].text, "two");
    EXPECT_EQ(model->recentClips()[1].text, "one");
    EXPECT_TRUE(settleUntil([&] { return !model->storeProblem(); }));
    EXPECT_EQ(FileIdentity::kindAt(file.string()), FileIdentity::Kind::regular);
}

TEST_F(AppModelCaptureTest, AReadOnlyHistoryFileIsShownAndNoCopyIsLost) {
    namespace fs = std::filesystem;
    started();
    copyText("before");
    poll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
    model.reset();
    // Restored from a backup with the wrong owner: readable, not writable.
    const fs::path file = data.path() / "quillark.sqlite";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(data.path(), fs::perms::all);
    {
        ActingAsNobody nobody;
        started();
    }
    std::vector<std::optional<StoreProblem>> seen;
    QObject::connect(model.get(), &AppModel::storeProblemChanged,
                     [&] { seen.push_back(model->storeProblem()); });
    ASSERT_EQ(model->recentClips().size(), 1u);  // the history still shows
    for (const char* text : {"one", "two", "three"}) {
        copyText(text);
        poll();
    }
    ASSERT_TRUE(settleUntil([&] { return model->storeProblem().has_value(); }));
    EXPECT_EQ(model->storeProblem(), StoreProblem::readOnly);
    EXPECT_EQ(model->saveProblemTexts(),
              std::vector<std::string>{"Quillark can't save new clips: the history file is "
                                       "read-only"});
    // Nothing is tried again while the file stays as it is.
    platform.clock.waitForSleepers(1);
    platform.clock.advance(std::chrono::minutes(1));
    platform.clock.waitForSleepers(1);
    settle();
    EXPECT_EQ(rows().size(), 1u);
    int errors = 0;
    for (const auto& entry : platform.log.entries()) {
        errors += entry.level == LogLevel::error && entry.category == LogCategory::capture;
    }
    EXPECT_EQ(errors, 1) << "one log line for the episode, not one per copy";

    // The file is mended (for everyone: the model's threads kept the identity
    // they started with): the copies are stored, in order, and the line goes.
    // SQLite made its journal files as read-only as the file itself.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code absent;
        fs::permissions(file.string() + suffix,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read |
                            fs::perms::others_write,
                        absent);
    }
    platform.clock.advance(CaptureJobConsumer::fileCheckInterval);
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 4; })) << [&] {
        std::string all;
        for (const auto& entry : platform.log.entries()) {
            all += entry.fullMessage + "\n";
        }
        return all;
    }();
    std::vector<std::string> texts;
    for (const Clip& clip : rows()) {
        texts.push_back(clip.text.value_or(""));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "one", "two", "three"}));
    ASSERT_TRUE(settleUntil([&] { return !model->storeProblem(); }));
    EXPECT_EQ(seen,
              (std::vector<std::optional<StoreProblem>>{StoreProblem::readOnly, std::nullopt}));
}

TEST_F(AppModelCaptureTest, SettingsThatCantBeWrittenHoldForTheRunAndAreLoggedOnce) {
    namespace fs = std::filesystem;
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;  // the settings writer reports through its events
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, nullptr);
    }
    const auto savingErrors = [&] {
        int lines = 0;
        for (const auto& entry : platform.log.entries()) {
            lines += entry.level == LogLevel::error &&
                     entry.fullMessage.rfind("Could not save settings: ", 0) == 0;
        }
        return lines;
    };
    test::TempDir config;
    // A file where the settings folder should be: no one can write below it, not even root.
    const fs::path folder = config.path() / "Quillark";
    std::ofstream(folder) << "not a folder";
    const QString path = QString::fromStdString((folder / "Quillark.ini").string());
    {
        QSettingsUserDefaults defaults(path);
        model = std::make_unique<AppModel>(platform.services(defaults), options);
        model->start();
        settle();
        int told = 0;
        QObject::connect(model.get(), &AppModel::settingsUnsavedChanged, [&] { ++told; });

        model->settings().setIsPaused(true);
        model->settings().setIsPaused(false);
        model->settings().setIsPaused(true);
        EXPECT_TRUE(model->settings().isPaused());
        ASSERT_TRUE(test::waitQt([&] { return model->settingsUnsaved(); }));
        defaults.flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(model->saveProblemTexts(),
                  std::vector<std::string>{AppModel::settingsUnsavedText});
        EXPECT_EQ(told, 1);
        EXPECT_EQ(savingErrors(), 1) << "once for the episode, not once per change";
        // Paused for this run, as the check mark says.
        copyText("while paused");
        poll();
        settle();
        EXPECT_TRUE(rows().empty());

        // The folder can be made again: the next change saves, and the notice goes.
        fs::remove(folder);
        model->settings().setMaxClips(100);
        ASSERT_TRUE(test::waitQt([&] { return !model->settingsUnsaved(); }));
        EXPECT_TRUE(model->saveProblemTexts().empty());
        EXPECT_EQ(told, 2);
        EXPECT_EQ(savingErrors(), 1);
        model.reset();
    }
    // The pause made while the file could not be written went with the later write.
    QSettingsUserDefaults reader(path);
    EXPECT_TRUE(reader.boolForKey(CaptureSettings::isPausedKey));
    EXPECT_EQ(reader.integerForKey(CaptureSettings::maxClipsKey), 100);
}

// Extraction that runs only when the test lets it.
class HeldExtractionTest : public ModelFixture {
  protected:
    HeldExtractionTest() { options.extraction = &extraction; }
    ~HeldExtractionTest() override {
        extraction.runAll();
        model.reset();
    }

    test::ManualExecutor extraction;
};

// The GUI thread only decides; the clips are made later, in the order of the
// changes, each of what its change held although the pasteboard moved on.
TEST_F(HeldExtractionTest, ClipsAreMadeInOrderOfWhatEachChangeHeld) {
    started();
    const std::string picture = test::encodeImage(40, 30);
    platform.pasteboard.copyFromOutside(
        {PasteboardEntry{std::string(PasteboardType::png), picture}});
    poll();
    copyText("typed after it");
    poll();
    model->settings().setIsPaused(true);
    copyText("while paused");
    poll();
    settle();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(extraction.runAll(), 2);
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    const auto stored = rows();
    EXPECT_EQ(stored[0].kind, ClipKind::image);
    EXPECT_EQ(stored[0].contentHash, CapturedContent::hashData("image", picture));
    EXPECT_EQ(stored[1].text, "typed after it");
}

// A clip's time is when its change was noticed, however long reading it
// (an owner slow to hand it over) and extracting it took after that.
TEST_F(HeldExtractionTest, AClipTakesTheTimeItsChangeWasNoticed) {
    struct Case {
        const char* name;
        std::chrono::seconds reading;
    };
    const Case cases[] = {{"read at once", 0s}, {"its owner slow to hand it over", 3s}};
    started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Date noticed = platform.clock.now();
        platform.pasteboard.beginOutsideCopy();
        platform.clock.advance(c.reading);
        copyText(c.name);
        poll();
        platform.clock.advance(5s);  // a long extraction
        extraction.runAll();
        ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
        EXPECT_EQ(rows()[0].createdAt, noticed);
        EXPECT_EQ(rows()[0].lastUsedAt, noticed);
        model->deleteClips({*rows()[0].id}, false);
        ASSERT_TRUE(settleUntil([&] { return rows().empty(); }));
    }
}

// Quitting while another file stands at the history's path: the copy that
// failed at once and the one still waiting to be extracted are both counted
// as lost, in the log and in what the ending process reads.
TEST_F(HeldExtractionTest, QuittingCountsTheCopiesStillOnTheirWayAsNotSaved) {
    namespace fs = std::filesystem;
    started();
    copyText("before");
    poll();
    extraction.runAll();
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 1; }));
    const fs::path file = data.path() / "quillark.sqlite";
    fs::copy_file(file, data.path() / "other.sqlite");
    fs::rename(data.path() / "other.sqlite", file);
    copyText("failed at once");
    poll();
    extraction.runAll();
    ASSERT_TRUE(settleUntil([&] { return model->storeProblem().has_value(); }));
    copyText("still to be extracted");
    poll();
    settle();
    EXPECT_EQ(extraction.pending(), 1u);

    EXPECT_EQ(model->finishCapturesNow(), 2u);
    EXPECT_TRUE(platform.log.contains(LogLevel::error, "Ending with 2 copies not saved"));
    EXPECT_EQ(model->capturesNotSaved()->load(), 2u);
}

// A capture service that stores nothing until the test lets it. Extraction
// is held too, so that every change is queued before the first store ends.
class BlockedCaptureTest : public ModelFixture {
  protected:
    BlockedCaptureTest() : ModelFixture(&actor) { options.extraction = &extraction; }
    ~BlockedCaptureTest() override {
        // Let the consumer's last store finish so its thread can end.
        extraction.runAll();
        actor.runAll();
        model.reset();
    }

    bool waitForStoreRequest() {
        return settleUntil([&] { return actor.pending() > 0; });
    }

    test::ManualExecutor actor;
    test::ManualExecutor extraction;
};

TEST_F(BlockedCaptureTest, KeepsTheNewestHundredWaitingJobsInOrder) {
    started();
    actor.runAll();  // the start-up's import and sweep
    copyText("0");
    poll();
    extraction.runAll();
    ASSERT_TRUE(waitForStoreRequest());
    for (int i = 1; i <= 101; ++i) {
        copyText(std::to_string(i));
        poll();
    }
    EXPECT_EQ(extraction.runAll(), 101);
    ASSERT_TRUE(settleUntil([&] {
        actor.runAll();
        return rows().size() == 101;
    }));
    const auto stored = rows();
    EXPECT_EQ(stored[0].text, "0");
    EXPECT_EQ(stored[1].text, "2");
    EXPECT_EQ(stored[100].text, "101");
}

TEST_F(BlockedCaptureTest, AFailedStoreDoesNotStopTheNext) {
    started();
    actor.runAll();
    platform.pasteboard.copyFromOutside(
        {PasteboardEntry{std::string(PasteboardType::png), "not a picture at all"}});
    poll();
    copyText("after the failure");
    poll();
    extraction.runAll();
    ASSERT_TRUE(settleUntil([&] {
        actor.runAll();
        return rows().size() == 1;
    }));
    EXPECT_EQ(rows()[0].text, "after the failure");
    EXPECT_TRUE(platform.log.contains(LogLevel::error, "Could not store clip: "));
}

}  // namespace
}  // namespace quillark
