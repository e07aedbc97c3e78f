// The tray menu as a list of rows for several model states, its clip rows'
// actions, and the hover preview that follows the highlight.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ShellFixture.h"
#include "app/MenuBarMenu.h"
#include "app/MenuHoverPreview.h"
#include "store/StoreTestSupport.h"
#include "support/Grab.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::MenuRow;
using test::rowsOf;

// The QApplication comes from the environment that AppDelegateTest.cpp registers.

const MenuRow kSeparator{"-", "", false, false};

// An id is optional, so clips without one exercise the paths that need a stored clip.
Clip clipTitled(const std::string& text, bool pinned = false, std::optional<std::int64_t> id = {}) {
    Clip clip = test::textClip(text, test::at(0));
    clip.pinned = pinned;
    clip.id = id;
    return clip;
}

class MenuBarMenuTest : public test::ShellFixture {
  protected:
    // Builds the model on first use; makeModel can be called earlier to build it after a test has
    // changed the options.
    AppModel& model() { return model_ ? *model_ : makeModel(); }
    AppModel& makeModel() {
        model_ = std::make_unique<AppModel>(platform.services(), options.model);
        return *model_;
    }
    MenuBarMenu& menu() {
        if (!menu_) {
            MenuCommands commands;
            // Each command records its name, then runs duringCommand as if it had opened a modal
            // question.
            const auto recorder = [this](std::string name) {
                return [this, name] {
                    calls.push_back(name);
                    if (duringCommand) {
                        duringCommand();
                    }
                };
            };
            commands.showQuickPanel = recorder("quickPanel");
            commands.showLibrary = recorder("library");
            commands.openSettings = recorder("settings");
            commands.clearHistory = recorder("clearHistory");
            commands.checkForUpdates = recorder("checkForUpdates");
            commands.openPrivacySettings = recorder("privacySettings");
            commands.quit = recorder("quit");
            // The menu gets a modifier reader, a width measure of 7 pixels per character, and a
            // key resolver that looks the scan code up in keymap.
            menu_ = std::make_unique<MenuBarMenu>(
                model(), shortcuts, commands, [this] { return modifiers; },
                [](const QString& text) { return 7.0 * text.size(); },
                [this](const QKeyEvent& key) {
                    const auto found = keymap.find(key.nativeScanCode());
                    // An unmapped scan code yields an empty list, which is all that tests without
                    // a keymap ever get.
                    return found != keymap.end() ? found->second : std::vector<int>{};
                });
        }
        return *menu_;
    }
    std::vector<MenuRow> rows() { return rowsOf(menu().menu()); }
    // The commands after the clip rows, always the same.
    static std::vector<MenuRow> tail(bool paused) {
        return {kSeparator,
                {"Open Quillark", "", true, false},
                {"Pause Capture", "", true, paused},
                kSeparator,
                {"Settings\u2026", "Ctrl+,", true, false},
                {"Clear History\u2026", "", true, false},
                {"Check for Updates\u2026", "", true, false},
                kSeparator,
                {"Quit Quillark", "Ctrl+Q", true, false}};
    }
    static std::vector<MenuRow> join(std::vector<MenuRow> head, const std::vector<MenuRow>& rest) {
        // head is taken by value, so join returns a new list and the caller's vector stays
        // unchanged.
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }

    // Returns the first action whose text starts with the prefix, or null; clip titles can share a
    // prefix with a command, so order matters.
    QAction* item(const QString& prefix) {
        for (QAction* action : menu().menu().actions()) {
            if (action->text().startsWith(prefix)) {
                return action;
            }
        }
        return nullptr;
    }

    // Read by the menu whenever a clip is activated, so a test sets it just before activation.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // The keyboard layout: a key's scan code to what it types without and with Shift.
    std::map<quint32, std::vector<int>> keymap;
    std::vector<std::string> calls;
    // Runs inside whichever command is chosen, as a modal question would.
    std::function<void()> duringCommand;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MenuBarMenu> menu_;
};

// The hotkey is part of the action text after a tab, not the row's shortcut column.
const MenuRow kSmartSearch{"Smart Search\u2026\tCtrl+Alt+V", "", true, false};

TEST_F(MenuBarMenuTest, NoClipsAndPausedAndTheHotkeyFollowed) {
    EXPECT_EQ(rows(),
              join({kSmartSearch, kSeparator, {"No clips yet", "", false, false}}, tail(false)));
    model().settings().setIsPaused(true);
    shortcuts.setShortcut("quickSearch", "Ctrl+Shift+Space");
    EXPECT_EQ(rows(), join({{"Smart Search\u2026\tCtrl+Shift+Space", "", true, false},
                            kSeparator,
                            {"No clips yet", "", false, false}},
                           tail(true)));
    // With no hotkey the tab and key text disappear from the first row.
    shortcuts.setShortcut("quickSearch", std::nullopt);
    EXPECT_EQ(std::get<0>(rows().front()), "Smart Search\u2026");
}

TEST_F(MenuBarMenuTest, AskEachTimeAndAStartupErrorComeFirst) {
    // A file where the data folder should be makes start fail with a database error.
    const auto file = data.path() / "not-a-folder";
    std::ofstream(file) << "x";
    options.model.dataDirectory = [file] { return file; };
    makeModel().start();
    // Access behaviour 1 shows the capture-off row; the loop below shows 0 and 2 hide it and 3
    // shows it again.
    model().setAccessBehavior(1);
    const auto r = rows();
    ASSERT_GE(r.size(), 5u);
    // rfind at position 0 returning 0 means the text starts with the prefix.
    EXPECT_EQ(std::get<0>(r[0]).rfind("Database error: ", 0), 0u);
    // The error row is shown disabled.
    EXPECT_FALSE(std::get<2>(r[0]));
    EXPECT_EQ(r[1], kSeparator);
    EXPECT_EQ(r[2], MenuRow("Capture Off: Allow Clipboard Access\u2026", "", true, false));
    EXPECT_EQ(r[3], kSeparator);
    EXPECT_EQ(r[4], kSmartSearch);
    for (const int access : {0, 2}) {
        model().setAccessBehavior(access);
        EXPECT_NE(std::get<0>(rows()[2]), "Capture Off: Allow Clipboard Access\u2026");
    }
    model().setAccessBehavior(3);
    EXPECT_EQ(std::get<0>(rows()[2]), "Capture Off: Allow Clipboard Access\u2026");
}

TEST_F(MenuBarMenuTest, ALongStartupErrorIsCutToTheScreenAndWholeInItsTooltip) {
    // A folder name as long as a deep path can make it.
    const auto file = data.path() / (std::string(400, 'd') + "-not-a-folder");
    std::ofstream(file) << "x";
    options.model.dataDirectory = [file] { return file; };
    makeModel().start();
    ASSERT_TRUE(model().startupError());
    QAction* line = menu().menu().actions().front();
    const QString whole = QString::fromStdString("Database error: " + *model().startupError());
    // The tooltip carries the whole error while the row text is cut and ends with an ellipsis.
    EXPECT_EQ(line->toolTip(), whole);
    EXPECT_TRUE(line->text().endsWith(QString::fromUtf8("\u2026"))) << line->text().toStdString();
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The cut row keeps the whole menu narrower than the screen.
    EXPECT_LT(menu().menu().sizeHint().width(), screenWidth);
    EXPECT_TRUE(menu().menu().toolTipsVisible());
    // A store problem row is added before the image is saved, so both status lines show in it.
    model().setStoreProblem(StoreProblem::inUse);
    menu().menu().resize(menu().menu().sizeHint());
    test::grabForReview(menu().menu(), "tray-menu-status-lines");
}

TEST_F(MenuBarMenuTest, WhatCantBeSavedIsSaidAboveTheSearchUntilItIsSavedAgain) {
    makeModel();
    const MenuRow noClips{"No clips yet", "", false, false};
    struct Case {
        std::optional<StoreProblem> store;
        bool settingsUnsaved;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {StoreProblem::diskFull, false, {"Quillark can't save new clips: the disk is full"}},
        {StoreProblem::readOnly,
         false,
         {"Quillark can't save new clips: the history file is read-only"}},
        {StoreProblem::inUse,
         true,
         {"Quillark can't save new clips: the history is in use by another program",
          AppModel::settingsUnsavedText}},
        {std::nullopt, true, {AppModel::settingsUnsavedText}},
        {std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        model().setStoreProblem(c.store);
        // A defaults store that can't be written makes the next settings write fail.
        platform.defaults.writable = !c.settingsUnsaved;
        model().settings().setMaxClips(5);  // any write tells whether settings are saved
        std::vector<MenuRow> head;
        for (const std::string& line : c.lines) {
            head.push_back({line, "", false, false});
        }
        // A separator follows the status lines only when there are any.
        if (!head.empty()) {
            head.push_back(kSeparator);
        }
        head.insert(head.end(), {kSmartSearch, kSeparator, noClips});
        EXPECT_EQ(rows(), join(head, tail(false)));
    }
}

TEST_F(MenuBarMenuTest, FifteenClipsWithPinsAndTitlesShownAsWritten) {
    std::vector<Clip> clips;
    // Pinned, pinned, unpinned, pinned, unpinned, then ten unpinned.
    const bool pins[] = {true, true, false, true, false};
    for (int i = 0; i < 15; ++i) {
        // Ids run from 1 to 15; only the first five can be pinned, following pins.
        clips.push_back(clipTitled("clip " + std::to_string(i), i < 5 && pins[i], i + 1));
    }
    clips[1].text = "Tom & Jerry";
    clips[2].text = "name\tvalue";
    clips[3].text = std::string(80, 'w');  // cut to the 360-pixel measure, then 60 characters
    model().setRecentClips(clips);

    std::vector<MenuRow> expected{kSmartSearch, kSeparator};
    for (int i = 0; i < 15; ++i) {
        // A separator goes before an unpinned clip that follows a pinned one: with pins T,T,F,T,F
        // that is before clips 2 and 4.
        if (i >= 1 && !clips[i].pinned && clips[i - 1].pinned) {
            expected.push_back(kSeparator);
        }
        // The first nine clip rows get Ctrl+1 to Ctrl+9; later rows have no key.
        const std::string shortcut = i < 9 ? "Ctrl+" + std::to_string(i + 1) : "";
        expected.emplace_back(clips[i].title(), shortcut, true, false);
    }
    // Index 3 is clip 1 after the hotkey row, a separator and clip 0; the ampersand is doubled
    // because a single & marks a mnemonic in Qt.
    std::get<0>(expected[3]) = "Tom && Jerry";
    // A tab becomes a space, as a tab in the action text would start the shortcut text.
    std::get<0>(expected[5]) = "name value";
    // 51 characters of 7 pixels are 357 pixels and fit in 360, while 52 would take 364, so 50 w's
    // plus the ellipsis remain.
    std::get<0>(expected[6]) = std::string(50, 'w') + "\u2026";  // 51 characters of 7 pixels fit
    EXPECT_EQ(rows(), join(expected, tail(false)));

    // Every clip row maps to its own clip, whatever its title.
    std::vector<std::string> mapped;
    for (const QAction* action : menu().menu().actions()) {
        // The lookup goes by action, so clips with odd or repeated titles still map back.
        if (auto clip = menu().clipForAction(action)) {
            mapped.push_back(*clip->text);
        }
    }
    ASSERT_EQ(mapped.size(), 15u);
    EXPECT_EQ(mapped[1], "Tom & Jerry");
    EXPECT_EQ(menu().menu().actions().last()->text(), "Quit Quillark");
}

TEST_F(MenuBarMenuTest, AltClickPinsAndUnpinsAPlainClickCopies) {
    model().start();
    settle();
    AppDatabase& db = *model().database();
    const Clip stored = test::insert(db, test::textClip("pin me", test::at(1)));
    const auto pinnedNow = [&] {
        return db.writer().read(
            [&](Connection& c) { return AppDatabase::fetchClips(c, {*stored.id}).at(0).pinned; });
    };
    // Alt-activating a stored clip toggles its pin in the database.
    modifiers = Qt::AltModifier;
    menu().activateRecentClip(stored);
    settle();
    EXPECT_TRUE(pinnedNow());
    Clip pinned = stored;
    pinned.pinned = true;
    // The clip handed in now says pinned, and a second Alt-activation unpins it.
    menu().activateRecentClip(pinned);
    settle();
    EXPECT_FALSE(pinnedNow());

    // Without an identifier Alt-click copies; so does a plain click.
    modifiers = Qt::NoModifier;
    // A clip without an id is copied to the pasteboard whatever the modifiers.
    menu().activateRecentClip(clipTitled("copied"));
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "copied");
    modifiers = Qt::AltModifier;
    menu().activateRecentClip(clipTitled("copied too"));
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "copied too");
}

TEST_F(MenuBarMenuTest, EachCommandRunsItsOwnAction) {
    // Makes the capture-off row appear so its command can be checked.
    model().setAccessBehavior(3);
    const struct {
        const char* item;
        const char* call;
    } cases[] = {
        {"Capture Off", "privacySettings"}, {"Smart Search", "quickPanel"},
        {"Open Quillark", "library"},       {"Settings", "settings"},
        {"Clear History", "clearHistory"},  {"Check for Updates", "checkForUpdates"},
        {"Quit Quillark", "quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        calls.clear();
        QAction* action = item(c.item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // Each item must run its own command exactly once and no other.
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
    calls.clear();
    // Pause works on the model directly and runs no command.
    item("Pause Capture")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().settings().isPaused());
    EXPECT_TRUE(calls.empty());
}

// A popup menu never fires its items' shortcuts by itself; the keys it shows
// must still work while it is open.
TEST_F(MenuBarMenuTest, TheShownKeysWorkWhileTheMenuIsOpen) {
    model().start();
    settle();
    // Ten clips, so the tenth row has no key and Ctrl+0 matches none.
    for (int i = 0; i < 10; ++i) {
        test::insert(*model().database(),
                     test::textClip("clip " + std::to_string(i + 1), test::at(i)));
    }
    settle();
    ASSERT_EQ(model().recentClips().size(), 10u);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int row;  // the clip row whose clip is copied, counted from 1; 0: none
        std::vector<std::string> calls;
        bool closes;
    } cases[] = {
        {Qt::Key_2, Qt::ControlModifier, 2, {}, true},
        {Qt::Key_9, Qt::ControlModifier | Qt::KeypadModifier, 9, {}, true},
        {Qt::Key_1, Qt::ControlModifier, 1, {}, true},
        {Qt::Key_Comma, Qt::ControlModifier, 0, {"settings"}, true},
        {Qt::Key_Q, Qt::ControlModifier, 0, {"quit"}, true},
        // No row has Ctrl+0, the tenth clip has no key, and a bare digit or a
        // second modifier is not the shown key.
        {Qt::Key_0, Qt::ControlModifier, 0, {}, false},
        {Qt::Key_2, Qt::NoModifier, 0, {}, false},
        {Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, 0, {}, false},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        calls.clear();
        // An empty pasteboard makes cases that copy nothing read as an empty string.
        platform.pasteboard.copyFromOutside(std::vector<PasteboardItem>{});
        const std::string expected =
            c.row > 0 ? model().recentClips().at(c.row - 1).text.value_or("") : "";
        QMenu& shown = menu().menu();
        shown.popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown.isVisible());
        // The press goes straight to the open menu, as a popup gets keys while shown.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(&shown, &press);
        EXPECT_EQ(platform.pasteboard.data(PasteboardType::string).value_or(""), expected);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(!shown.isVisible(), c.closes);
        shown.hide();
        settle();  // the copied clip moves to the top
    }
}

// Choosing an item can change what the menu shows (the pause toggle, the
// history cleared behind the clear-history question): the menu is rebuilt
// once the item has returned, never under it.
TEST_F(MenuBarMenuTest, AChangeWhileAnItemRunsRebuildsTheMenuAfterIt) {
    model().setRecentClips({clipTitled("old clip", false, 1)});
    // A QPointer turns null if the action is deleted, which a rebuild during the command would do.
    QPointer<QAction> clear = item("Clear History");
    ASSERT_TRUE(clear);
    bool itemAliveAfterChange = false;
    std::vector<MenuRow> rowsDuring;
    duringCommand = [&] {
        // The history empties while the command still runs, as a confirmed clear would.
        model().setRecentClips({});
        QCoreApplication::processEvents();  // a modal question runs the event loop
        itemAliveAfterChange = !clear.isNull();
        rowsDuring = rows();
    };
    clear->trigger();
    EXPECT_TRUE(itemAliveAfterChange);
    // Row 2 is the first clip row; it still shows the old clip because the rebuild waits until the
    // command returns.
    EXPECT_EQ(std::get<0>(rowsDuring.at(2)), "old clip");
    // After the command returned, the pending rebuild runs here.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(),
              join({kSmartSearch, kSeparator, {"No clips yet", "", false, false}}, tail(false)));

    duringCommand = nullptr;
    QPointer<QAction> pause = item("Pause Capture");
    pause->trigger();
    // The pause action survives its own trigger and is replaced only once events run.
    EXPECT_TRUE(pause) << "the toggle outlives its own change";
    QCoreApplication::processEvents();
    EXPECT_FALSE(pause) << "then the menu is rebuilt";
    EXPECT_EQ(rows(),
              join({kSmartSearch, kSeparator, {"No clips yet", "", false, false}}, tail(true)));
}

// With a layout whose digits need Shift, the key a digit is on stands for it,
// with or without the Shift; a layout that types digits directly keeps
// Ctrl+Shift for other keys.
TEST_F(MenuBarMenuTest, TheDigitKeysWorkWhereTheLayoutShiftsTheDigits) {
    std::vector<Clip> clips;
    for (int i = 1; i <= 9; ++i) {
        clips.push_back(clipTitled("clip " + std::to_string(i), false, i));
    }
    model().setRecentClips(clips);
    // AZERTY's row of digits, and the key left of Backspace of a US layout.
    keymap = {{10, {Qt::Key_Ampersand, Qt::Key_1}}, {11, {Qt::Key_Eacute, Qt::Key_2}},
              {18, {Qt::Key_Ccedilla, Qt::Key_9}},  {20, {Qt::Key_Minus, Qt::Key_Underscore}},
              {24, {Qt::Key_A, Qt::Key_A}},         {13, {Qt::Key_3, Qt::Key_NumberSign}}};
    const struct {
        int key;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        int row;  // the clip row chosen, counted from 1; 0: none
    } cases[] = {
        {Qt::Key_Ampersand, 10, Qt::ControlModifier, 1},
        {Qt::Key_1, 10, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Eacute, 11, Qt::ControlModifier, 2},
        {Qt::Key_Ccedilla, 18, Qt::ControlModifier, 9},
        {Qt::Key_1, 10, Qt::ShiftModifier, 0},
        {Qt::Key_Ampersand, 10, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_Minus, 20, Qt::ControlModifier, 0},
        {Qt::Key_A, 24, Qt::ControlModifier | Qt::ShiftModifier, 0},
        // A layout with the digit first: Shift chose "#", not the digit.
        {Qt::Key_3, 13, Qt::ControlModifier, 3},
        {Qt::Key_NumberSign, 13, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        QMenu& shown = menu().menu();
        shown.popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        QAction* chosen = nullptr;
        const auto connection =
            QObject::connect(&shown, &QMenu::triggered, [&](QAction* action) { chosen = action; });
        // The scan code is passed so the menu can look it up in keymap.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        QCoreApplication::sendEvent(&shown, &press);
        QObject::disconnect(connection);
        const std::optional<Clip> clip = menu().clipForAction(chosen);
        // The clip ids were made 1 to 9, so a chosen clip's id equals its row number.
        EXPECT_EQ(clip ? *clip->id : 0, c.row);
        // The menu closes only when a row was chosen.
        EXPECT_EQ(shown.isVisible(), c.row == 0);
        shown.hide();
        QCoreApplication::processEvents();
    }
}

// A copy recorded, a retention pass or a store problem while the menu is open
// neither closes it nor moves its rows under the pointer; the menu shows the
// change the next time it opens.
TEST_F(MenuBarMenuTest, AChangeWhileTheMenuIsOpenWaitsUntilItCloses) {
    model().setRecentClips({clipTitled("first", false, 1), clipTitled("second", false, 2)});
    QMenu& shown = menu().menu();
    shown.popup(QPoint(100, 100));
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown.isVisible());
    const std::vector<MenuRow> before = rows();
    // Guarded pointers show whether any action is deleted while the menu is open.
    QList<QPointer<QAction>> items;
    for (QAction* action : shown.actions()) {
        items.append(action);
    }
    QAction* highlighted = item("second");
    ASSERT_NE(highlighted, nullptr);
    // The highlight must stay on this action through the change.
    shown.setActiveAction(highlighted);

    model().setRecentClips({clipTitled("copied now", false, 3), clipTitled("first", false, 1),
                            clipTitled("second", false, 2)});
    model().setStoreProblem(StoreProblem::diskFull);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isVisible());
    // The open menu keeps its old rows; the new list and the store problem wait.
    EXPECT_EQ(rows(), before);
    for (const QPointer<QAction>& action : items) {
        EXPECT_FALSE(action.isNull());
    }
    EXPECT_EQ(shown.activeAction(), highlighted);
    EXPECT_EQ(menu().clipForAction(highlighted)->id, 2);

    // Hiding the menu lets the waiting rebuild run.
    shown.hide();
    QCoreApplication::processEvents();
    const auto now = rows();
    ASSERT_GE(now.size(), 5u);
    // After the rebuild row 0 is the store problem, then a separator, the hotkey row, a separator,
    // and row 4 is the clip copied while the menu was open.
    EXPECT_EQ(std::get<0>(now[0]), storeProblemText(StoreProblem::diskFull));
    EXPECT_EQ(std::get<0>(now[4]), "copied now");
}

TEST_F(MenuBarMenuTest, AltClickWithoutADatabaseDoesNothing) {
    modifiers = Qt::AltModifier;
    // The model was never started, so an Alt-click on a clip with an id neither pins nor copies
    // anything.
    menu().activateRecentClip(clipTitled("pin me", false, 7));
    settle();
    EXPECT_TRUE(platform.pasteboard.items().empty());
}

TEST_F(MenuBarMenuTest, IconsShowThePinLeftOfTheThumbnail) {
    // A plain unpinned clip with no thumbnail gets no icon.
    EXPECT_FALSE(MenuBarMenu::menuIcon(clipTitled("plain"), nullptr));
    const auto pin = MenuBarMenu::menuIcon(clipTitled("pinned", true), nullptr);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->deviceIndependentSize().height(), 20);
    EXPECT_GT(pin->deviceIndependentSize().width(), 4);
    // A pin, not the empty box of a character no font has.
    const QImage mark = pin->toImage();
    const qreal ratio = mark.devicePixelRatio();
    // All but 4 pixels of the icon's width are taken as the mark, scaled to device pixels.
    const int markWidth = static_cast<int>((pin->deviceIndependentSize().width() - 4) * ratio);
    int inked = 0;
    // Only the middle half of the mark in each direction is scanned.
    for (int x = markWidth / 4; x < markWidth * 3 / 4; ++x) {
        for (int y = mark.height() / 4; y < mark.height() * 3 / 4; ++y) {
            inked += qAlpha(mark.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    // The scanned box is markWidth times height over 4 pixels; at least a quarter of it must be
    // inked.
    EXPECT_GT(inked, markWidth * mark.height() / 16);
}

// Other programs can put anything where a thumbnail was: the menu, built on
// the GUI thread, shows such a clip without one rather than wait or decode it.
TEST_F(MenuBarMenuTest, AThumbnailReplacedByAnotherKindOfFileShowsNone) {
    namespace fs = std::filesystem;
    test::TempDir data;
    fs::create_directories(data.path() / "Thumbnails");
    // The image store reads thumbnails relative to the temporary folder.
    const ImageStore store(data.path(), nullptr);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(data.path() / "Thumbnails" / name, std::ios::binary) << bytes;
    };
    write("small.png", test::encodeImage(64, 48));
    write("large.png", test::encodeImage(3000, 3000));
    // 100000 repeated bytes that are no image.
    write("garbage.png", std::string(100000, '\x89'));
    // A named pipe, on which a read would block.
    ASSERT_EQ(::mkfifo((data.path() / "Thumbnails" / "fifo.png").c_str(), 0600), 0);
    // A link to a device that never ends.
    fs::create_symlink("/dev/zero", data.path() / "Thumbnails" / "zero.png");
    fs::create_directory(data.path() / "Thumbnails" / "folder.png");

    const auto iconWidth = [&](const std::string& name) {
        Clip clip = clipTitled("picture");
        clip.kind = ClipKind::image;
        clip.thumbPath = "Thumbnails/" + name;
        const auto icon = MenuBarMenu::menuIcon(clip, &store);
        return icon ? icon->deviceIndependentSize().width() : 0.0;
    };
    // Only the small thumbnail gives a 20-pixel-wide icon; every other file below gives none.
    EXPECT_EQ(iconWidth("small.png"), 20);
    for (const char* name :
         {"large.png", "garbage.png", "fifo.png", "zero.png", "folder.png", "missing.png"}) {
        EXPECT_EQ(iconWidth(name), 0) << name;
    }
}

class MenuHoverPreviewTest : public MenuBarMenuTest {
  protected:
    MenuHoverPreview& preview() {
        if (!preview_) {
            // The preview finds each highlighted action's clip through the menu, so it follows
            // clips by identity rather than by text.
            preview_ = std::make_unique<MenuHoverPreview>(
                model(), [this](const QAction* a) { return menu().clipForAction(a); });
        }
        return *preview_;
    }
    QAction* actionTitled(const QString& text, int occurrence = 0) {
        for (QAction* a : menu().menu().actions()) {
            // occurrence counts down, so 0 takes the first action with that text and 1 the second.
            if (a->text() == text && occurrence-- == 0) {
                return a;
            }
        }
        return nullptr;
    }
    void highlight(QAction* action) {
        menu().menu().setActiveAction(action);
        // Processing events lets the highlight change reach the preview.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<MenuHoverPreview> preview_;
};

TEST_F(MenuHoverPreviewTest, FollowsTheHighlightByIdentityAndHidesOffClips) {
    // A clip titled like a command, and two clips with one title.
    model().setRecentClips({clipTitled("Smart Search\u2026", false, 1), clipTitled("twin", true, 2),
                            clipTitled("twin", false, 3)});
    preview();
    menu().menu().popup(QPoint(900, 40));
    QCoreApplication::processEvents();

    // The command row shows no preview, though a clip shares its text without the key.
    highlight(actionTitled("Smart Search\u2026\tCtrl+Alt+V"));
    EXPECT_FALSE(preview().panel().isVisible());
    highlight(actionTitled("Smart Search\u2026"));
    ASSERT_TRUE(preview().shownClip());
    EXPECT_EQ(preview().shownClip()->id, 1);
    EXPECT_TRUE(preview().panel().isVisible());
    EXPECT_EQ(preview().panel().size(), QSize(380, 420));

    // The second "twin" row is the unpinned clip 3, since pinned rows come first.
    highlight(actionTitled("twin", 1));
    EXPECT_EQ(preview().shownClip()->id, 3);
    EXPECT_EQ(preview().panel().findChild<QLabel*>("hint")->text(), "Alt-click to pin");
    highlight(actionTitled("twin", 0));
    EXPECT_EQ(preview().shownClip()->id, 2);
    EXPECT_EQ(preview().panel().findChild<QLabel*>("hint")->text(), "Alt-click to unpin");
    // Left of the menu, tops level.
    EXPECT_EQ(preview().panel().geometry().right() + 1 + 6, menu().menu().geometry().left());
    EXPECT_EQ(preview().panel().y(), menu().menu().y());

    highlight(actionTitled("Open Quillark"));
    EXPECT_FALSE(preview().panel().isVisible());
    highlight(actionTitled("twin", 1));
    EXPECT_TRUE(preview().panel().isVisible());
    menu().menu().hide();
    QCoreApplication::processEvents();
    // Hiding the menu hides the panel and forgets the shown clip.
    EXPECT_FALSE(preview().panel().isVisible());
    EXPECT_FALSE(preview().shownClip());
}

TEST_F(MenuHoverPreviewTest, LeavesOtherMenusAlone) {
    model().setRecentClips({clipTitled("Open Library", false, 1)});
    preview();
    QMenu dock;
    dock.addAction("Smart Search");
    QAction* library = dock.addAction("Open Library");
    dock.addAction("Pause Capture");
    dock.popup(QPoint(100, 100));
    QCoreApplication::processEvents();
    dock.setActiveAction(library);
    QCoreApplication::processEvents();
    // A highlight in another menu, even on text that matches a clip, shows no preview.
    EXPECT_FALSE(preview().shownClip());
    dock.hide();
}

}  // namespace
}  // namespace quillark
