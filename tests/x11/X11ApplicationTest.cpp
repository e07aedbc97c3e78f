// The whole application in a real X11 session with a tray host (trayer): the
// hotkey from xdotool, the tray icon and its menu, and a second launch that
// takes over from the first.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <xcb/xcb.h>

#include "X11Support.h"
#include "X11Windows.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/MenuBarMenu.h"
#include "app/TrayIcon.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/AppDatabase.h"
#include "store/StoreTestSupport.h"
#include "support/OtherProgram.h"
#include "support/TempDir.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/settings/SettingsView.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const xdg = ::testing::AddGlobalTestEnvironment(new test::XdgEnvironment);
const auto* const qt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Whether some client holds Ctrl+Alt+V: our own grab of it fails with BadAccess.
bool hotkeyIsHeld() {
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto cookie = xcb_get_keyboard_mapping(c, setup->min_keycode,
                                                 setup->max_keycode - setup->min_keycode + 1);
    auto* mapping = xcb_get_keyboard_mapping_reply(c, cookie, nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    bool held = false;
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
        if (syms[(code - setup->min_keycode) * mapping->keysyms_per_keycode] != 'v') {
            continue;
        }
        const auto keycode = static_cast<xcb_keycode_t>(code);
        auto* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keycode,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        held = error != nullptr;
        std::free(error);
        if (!held) {
            xcb_ungrab_key(c, keycode, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
            xcb_flush(c);
        }
        break;
    }
    std::free(mapping);
    return held;
}

// A whole-millisecond instant `minutes` ago, young enough for the retention pass.
Date recently(int minutes) {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - std::chrono::minutes(minutes));
}

void markOnboarded() {
    QSettingsUserDefaults defaults;
    defaults.set("onboarded", true);
}

// The ids of the visible windows titled `title` exactly, owned by `pid`.
QList<xcb_window_t> visibleWindows(const QString& title, qint64 pid) {
    QList<xcb_window_t> found;
    const QByteArray windows =
        runToEnd("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    for (const QByteArray& window : windows.split('\n')) {
        if (!window.isEmpty() &&
            runToEnd("xdotool", {"getwindowpid", window}).trimmed().toLongLong() == pid) {
            found.append(static_cast<xcb_window_t>(window.toULongLong()));
        }
    }
    return found;
}

// Whether the window carries an application icon of at least 16x16 pixels
// (_NET_WM_ICON: width, height, then the pixels, for each size).
bool hasWindowIcon(xcb_window_t window) {
    const auto icon = test::cardinals(connection(), window, "_NET_WM_ICON");
    return icon.size() >= 2 + 16 * 16 && icon[0] >= 16 && icon[1] >= 16;
}

// The process ids of the quick panels on screen.
QList<qint64> visiblePanelOwners() {
    QList<qint64> owners;
    const QByteArray windows =
        runToEnd("xdotool", {"search", "--onlyvisible", "--name", "^Quillark Smart Search$"});
    for (const QByteArray& window : windows.split('\n')) {
        if (!window.isEmpty()) {
            owners.append(runToEnd("xdotool", {"getwindowpid", window}).trimmed().toLongLong());
        }
    }
    return owners;
}

// Launches the application and waits for its tray menu and icon, which
// follow a few turns after capture has started.
bool launch(Application& app) {
    app.launch();
    return waitUntil([&] { return app.shellBuilt(); });
}

// The texts of the tray menu's items, in order.
QStringList menuTexts(MenuBarMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.menu().actions()) {
        texts.append(action->text());
    }
    return texts;
}

QAction* menuItem(MenuBarMenu& menu, const QString& text) {
    for (QAction* action : menu.menu().actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// A click on the icon in the tray host, as a user opens the menu. Clicked
// again if it does not open: a click just after the menu closed can still
// reach the grab the closing popup held.
bool openTrayMenu(Application& app) {
    if (!waitUntil([&] { return app.tray().icon().geometry().isValid(); })) {
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read each time: the icon may only just have been embedded, and the
        // tray host moves it into place.
        const QPoint centre = test::serverPoint(app.tray().icon().geometry().center());
        runToEnd("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()),
                             "click", "1"});
        if (waitUntil([&] { return app.menu().menu().isVisible(); }, std::chrono::seconds(5))) {
            return true;
        }
    }
    return false;
}

// A history of these clips alone, used a minute apart, the last one newest.
void storeTexts(const std::vector<std::string>& texts) {
    AppDatabase database(AppDatabase::defaultDirectory());
    database.writer().write([](Connection& db) { db.execute("DELETE FROM clips"); });
    int minutes = static_cast<int>(texts.size());
    for (const std::string& text : texts) {
        test::insert(database, test::textClip(text, recently(minutes--)));
    }
}

TEST(X11Application, HotkeyOnReleaseAndTheTrayMenuWithRecentClips) {
    markOnboarded();
    storeTexts({"first copied text", "second copied text"});
    Application app;
    ASSERT_TRUE(launch(app));
    AppDelegate& d = app.delegate();
    ASSERT_TRUE(waitUntil([&] { return app.tray().icon().isVisible(); }));
    // The tray host shows the icon itself, not an empty square.
    const auto ownPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    std::size_t colours = 0;
    EXPECT_TRUE(waitUntil([&] {
        const auto icon = test::embeddedTrayIcon(connection(), ownPid);
        colours = icon ? test::distinctPixels(connection(), *icon) : 0;
        return colours >= 3;
    })) << colours
        << " colours in the tray icon";
    // (Not hotkeyIsHeld(): on this process's own connection the probe would replace the grab.)
    ASSERT_TRUE(waitUntil([&] { return d.model().recentClips().size() == 2; }));

    QWidget& panel = d.quickPanel().panel();
    runToEnd("xdotool", {"keydown", "ctrl+alt+v"});
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(panel.isVisible()) << "the panel waits for the key's release";
    runToEnd("xdotool", {"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }));

    // The icon sits in the tray host; a click on it opens our menu at the pointer.
    ASSERT_TRUE(openTrayMenu(app));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, app.tray().icon().geometry().x(), app.tray().icon().geometry().y(),
                     app.tray().icon().geometry().width(), app.tray().icon().geometry().height())
        .save(QDir::tempPath() + "/quillark-x11-tray-icon.png");
    QMenu& menu = app.menu().menu();
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        titles.append(action->text());
    }
    EXPECT_TRUE(titles.contains("first copied text")) << titles.join("|").toStdString();
    EXPECT_TRUE(titles.contains("second copied text"));
    EXPECT_EQ(titles.last(), "Quit Quillark");
    menu.grab().save(QDir::tempPath() + "/quillark-x11-tray-menu.png");

    // The keys the menu shows work while it is open: Ctrl+2 copies the second
    // clip (by last use) and closes the menu.
    runToEnd("xdotool", {"key", "ctrl+2"});
    EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    EXPECT_TRUE(waitUntil([] {
        return runToEnd("xclip", {"-o", "-selection", "clipboard"}) == "first copied text";
    }));

    // "Settings…" opens one settings window, however often it is chosen.
    QAction* settings = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text().startsWith("Settings")) {
            settings = action;
        }
    }
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    settings->trigger();
    const auto settingsWindows = [] {
        return runToEnd("xdotool", {"search", "--onlyvisible", "--name", "^Quillark Settings$"})
            .trimmed();
    };
    ASSERT_TRUE(waitUntil([&] { return !settingsWindows().isEmpty(); }));
    EXPECT_EQ(settingsWindows().split('\n').size(), 1);
    EXPECT_TRUE(hasWindowIcon(static_cast<xcb_window_t>(settingsWindows().toULongLong())));
}

// On a first start onboarding opens; on its shortcut step the real hotkey only
// reports to the test line, and once onboarding is done it opens the panel.
TEST(X11Application, OnboardingOnFirstStartTakesTheHotkeyUntilDone) {
    QSettingsUserDefaults().set("onboarded", false);
    Application app;
    ASSERT_TRUE(launch(app));
    AppDelegate& d = app.delegate();
    ASSERT_NE(d.onboarding(), nullptr);
    ui::OnboardingState& state = d.onboarding()->state();
    const qint64 ownPid = QCoreApplication::applicationPid();
    ASSERT_TRUE(
        waitUntil([&] { return !visibleWindows("Welcome to Quillark", ownPid).isEmpty(); }));
    EXPECT_TRUE(hasWindowIcon(visibleWindows("Welcome to Quillark", ownPid).first()));
    while (state.step() != ui::OnboardingState::Step::shortcut) {
        state.next();
    }
    QWidget& panel = d.quickPanel().panel();
    const auto testLineShown = [&] {
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            for (const QLabel* label : top->findChildren<QLabel*>()) {
                if (label->isVisible() &&
                    label->text().endsWith("That's it. It works from any app.")) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(testLineShown());
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil(testLineShown));
    EXPECT_TRUE(state.hotkeyWorked());
    EXPECT_FALSE(panel.isVisible()) << "the shortcut step takes the hotkey";

    state.setLaunchAtLogin(false);
    state.next();  // ready
    state.next();  // Done
    ASSERT_TRUE(waitUntil([&] { return d.onboarding() == nullptr; }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
}

TEST(X11Application, ASecondLaunchEndsTheFirstAndTakesTheHotkey) {
    markOnboarded();
    ASSERT_FALSE(hotkeyIsHeld());
    Child first(QUILLARK_EXECUTABLE, {});
    ASSERT_TRUE(waitUntil([] { return hotkeyIsHeld(); })) << first.output().toStdString();

    EXPECT_TRUE(visibleWindows("Quillark", first.pid()).isEmpty()) << "the library waits";

    Child second(QUILLARK_EXECUTABLE, {});
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(second.finished());
    ASSERT_TRUE(waitUntil([] { return hotkeyIsHeld(); }));

    // Starting it again is how a user asks to see it: the library shows.
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows("Quillark", second.pid()).isEmpty(); }));
    // Its icon follows in the next turn, once capture has started.
    EXPECT_TRUE(
        waitUntil([&] { return hasWindowIcon(visibleWindows("Quillark", second.pid()).first()); }));

    // The hotkey now opens the second one's panel.
    EXPECT_TRUE(visiblePanelOwners().isEmpty());
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return visiblePanelOwners() == QList<qint64>{second.pid()}; }));
}

// A background job that ignores its stop holds up neither the quitting
// instance nor the new one's hotkey.
TEST(X11Application, ARelaunchTakesTheHotkeyWhileAJobOfTheFirstIgnoresItsStop) {
    markOnboarded();
    ASSERT_FALSE(hotkeyIsHeld());
    test::TempDir dir;
    const std::filesystem::path marker = dir.path() / "job-ended";
    Child first(STUBBORN_QUILLARK, {QString::fromStdString(marker.string())});
    ASSERT_TRUE(waitUntil([&] { return first.hasLine("stubborn job running"); }));
    ASSERT_TRUE(waitUntil([] { return hotkeyIsHeld(); }));

    Child second(QUILLARK_EXECUTABLE, {});
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }));
    EXPECT_FALSE(std::filesystem::exists(marker))
        << "the first instance ended before its job would have";
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(waitUntil([] { return hotkeyIsHeld(); }));
    EXPECT_FALSE(second.finished());
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return visiblePanelOwners() == QList<qint64>{second.pid()}; }));
}

// Copies made while another program holds the history locked wait, the tray
// menu says why meanwhile, and once the lock is let go they are stored in order.
TEST(X11Application, CopiesMadeWhileTheHistoryIsLockedWaitAndTheTrayMenuSaysWhy) {
    markOnboarded();
    Application app;
    ASSERT_TRUE(launch(app));
    AppModel& model = app.delegate().model();
    ASSERT_TRUE(waitUntil([&] { return model.database() != nullptr; }));
    const auto stored = [&] {
        return model.database()->writer().read([](Connection& db) {
            return db.fetchAll("SELECT text FROM clips ORDER BY id", [](const Row& row) {
                return row.get<std::optional<std::string>>(0).value_or("");
            });
        });
    };
    const auto before = stored();
    const QString inUse =
        QString::fromStdString(storeProblemText(StoreProblem::inUse)).replace('&', "&&");

    test::OtherProgram backup(AppDatabase::defaultDirectory() / std::string(AppDatabase::fileName));
    ASSERT_EQ(backup.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    Child first("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied while locked");
    ASSERT_TRUE(waitUntil([&] { return model.storeProblem() == StoreProblem::inUse; }));
    ASSERT_TRUE(waitUntil([&] { return menuTexts(app.menu()).contains(inUse); }))
        << menuTexts(app.menu()).join("|").toStdString();
    EXPECT_EQ(menuTexts(app.menu()).indexOf(inUse), 0) << "above everything else";
    EXPECT_FALSE(menuItem(app.menu(), inUse)->isEnabled());
    app.menu().menu().resize(app.menu().menu().sizeHint());
    app.menu().menu().grab().save(QDir::tempPath() + "/quillark-x11-tray-menu-in-use.png");
    Child second("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "and another one");

    ASSERT_EQ(backup.exec("COMMIT"), SQLITE_OK);
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"copied while locked", "and another one"});
    EXPECT_TRUE(waitUntil([&] { return stored() == expected; }))
        << ::testing::PrintToString(stored());
    EXPECT_TRUE(waitUntil([&] { return !model.storeProblem(); }));
    EXPECT_TRUE(waitUntil([&] { return !menuTexts(app.menu()).contains(inUse); }));
}

// A settings folder that can't be written: "Pause Capture" still pauses for
// this run, and the tray menu and the settings window say that settings can't
// be saved until a change is written again.
TEST(X11Application, APauseTheSettingsFileCantTakeHoldsAndIsSaidWhereTheUserLooks) {
    markOnboarded();
    Application app;
    ASSERT_TRUE(launch(app));
    AppModel& model = app.delegate().model();
    ASSERT_TRUE(waitUntil([&] { return model.database() != nullptr; }));
    ASSERT_FALSE(model.settings().isPaused());
    // Read already; from now on the file can't be replaced: a folder holds its place.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   QStringLiteral("Quillark"), QStringLiteral("Quillark"))
                             .fileName();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    const QString unsaved = QString::fromUtf8(AppModel::settingsUnsavedText);

    menuItem(app.menu(), "Pause Capture")->trigger();
    EXPECT_TRUE(model.settings().isPaused());
    ASSERT_TRUE(waitUntil([&] { return model.settingsUnsaved(); }));
    ASSERT_TRUE(waitUntil([&] { return menuTexts(app.menu()).contains(unsaved); }))
        << menuTexts(app.menu()).join("|").toStdString();
    EXPECT_TRUE(menuItem(app.menu(), "Pause Capture")->isChecked());

    QAction* settings = nullptr;
    for (QAction* action : app.menu().menu().actions()) {
        if (action->text().startsWith("Settings")) {
            settings = action;
        }
    }
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ui::SettingsView* view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<ui::SettingsView*>(window);
                found && found->isVisible()) {
                view = found;
            }
        }
        return view != nullptr;
    }));
    EXPECT_TRUE(waitUntil([&] { return view->unsavedNotice()->isVisible(); }));
    view->grab().save(QDir::tempPath() + "/quillark-x11-settings-unsaved.png");

    // The folder goes: the next change is written, and the notices go.
    ASSERT_TRUE(QDir().rmdir(file));
    menuItem(app.menu(), "Pause Capture")->trigger();
    EXPECT_FALSE(model.settings().isPaused());
    EXPECT_TRUE(waitUntil([&] { return !model.settingsUnsaved(); }));
    EXPECT_FALSE(menuTexts(app.menu()).contains(unsaved));
    EXPECT_FALSE(view->unsavedNotice()->isVisible());
    view->close();
}

// The tray icon shows a pause as the menu's check mark does, and comes back
// as it was when capture goes on.
TEST(X11Application, TheTrayIconLooksPausedWhileCaptureIsPaused) {
    markOnboarded();
    Application app;
    ASSERT_TRUE(launch(app));
    AppModel& model = app.delegate().model();
    ASSERT_FALSE(model.settings().isPaused());
    const auto ownPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    const auto shown = [&] {
        const auto icon = test::embeddedTrayIcon(connection(), ownPid);
        return icon ? test::pixelsOf(connection(), *icon) : std::vector<std::uint32_t>{};
    };
    // The tray may still resize or repaint the icon right after embedding it:
    // the running look is the one that holds across two looks.
    std::vector<std::uint32_t> running;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<std::uint32_t> now = shown();
        const bool settled =
            now == running && std::set<std::uint32_t>(now.begin(), now.end()).size() >= 3;
        running = std::move(now);
        return settled;
    }));

    menuItem(app.menu(), "Pause Capture")->trigger();
    ASSERT_TRUE(model.settings().isPaused());
    std::vector<std::uint32_t> paused;
    EXPECT_TRUE(waitUntil([&] {
        paused = shown();
        return !paused.empty() && paused != running;
    })) << "the icon looks the same while paused";
    EXPECT_TRUE(app.tray().icon().toolTip().contains("paused"));
    if (const char* dir = std::getenv("QUILLARK_GRAB_DIR")) {
        app.tray().icon().icon().pixmap(64).save(QString(dir) + "/tray-icon-paused.png");
    }

    model.settings().setIsPaused(false);  // e.g. the pause hotkey
    std::vector<std::uint32_t> resumed;
    EXPECT_TRUE(waitUntil([&] {
        resumed = shown();
        return resumed == running;
    })) << "running look of "
        << running.size() << " pixels, now " << resumed.size();
    EXPECT_EQ(app.tray().icon().toolTip(), "Quillark");
}

// Copies recorded while the tray menu is open neither close it nor move its
// rows: the row under the pointer and the keyboard's highlight stay, and the
// menu lists the copies when it opens again.
TEST(X11Application, TheOpenTrayMenuStaysWhileCopiesAreRecorded) {
    markOnboarded();
    storeTexts({"oldest clip", "middle clip", "newest clip"});
    Application app;
    ASSERT_TRUE(launch(app));
    AppModel& model = app.delegate().model();
    ASSERT_TRUE(waitUntil([&] { return model.recentClips().size() == 3; }));
    ASSERT_TRUE(openTrayMenu(app));
    QMenu& menu = app.menu().menu();
    QAction* middle = menuItem(app.menu(), "middle clip");
    ASSERT_NE(middle, nullptr);
    const QPoint over = menu.mapToGlobal(menu.actionGeometry(middle).center());
    const QPoint onServer = test::serverPoint(over);
    runToEnd("xdotool",
             {"mousemove", QString::number(onServer.x()), QString::number(onServer.y())});
    ASSERT_TRUE(waitUntil([&] { return menu.activeAction() == middle; }));
    const QStringList before = menuTexts(app.menu());
    const auto recorded = [&](const std::string& text) {
        return waitUntil([&] {
            return !model.recentClips().empty() && model.recentClips().front().text == text;
        });
    };
    const auto stillAsItWas = [&](QAction* highlighted) {
        // Longer than the menu took to vanish when a change rebuilt it.
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
        EXPECT_TRUE(menu.isVisible());
        EXPECT_EQ(menuTexts(app.menu()), before);
        EXPECT_EQ(menu.activeAction(), highlighted);
        EXPECT_EQ(menu.actionAt(menu.mapFromGlobal(over)), middle);
    };

    Child pointer("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied under the pointer");
    ASSERT_TRUE(recorded("copied under the pointer"));
    stillAsItWas(middle);
    ASSERT_EQ(app.menu().clipForAction(middle)->text, "middle clip");

    runToEnd("xdotool", {"key", "Down"});
    QAction* next = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        next = menu.activeAction();
        return next != nullptr && next != middle;
    }));
    Child keyboard("xclip", {"-quiet", "-selection", "clipboard", "-i"}, "copied under the keys");
    ASSERT_TRUE(recorded("copied under the keys"));
    stillAsItWas(next);

    runToEnd("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    ASSERT_TRUE(
        waitUntil([&] { return menuItem(app.menu(), "copied under the keys") != nullptr; }));
    ASSERT_TRUE(openTrayMenu(app));
    const QStringList after = menuTexts(app.menu());
    EXPECT_LT(after.indexOf("copied under the keys"), after.indexOf("copied under the pointer"));
    EXPECT_LT(after.indexOf("copied under the pointer"), after.indexOf("newest clip"));
    runToEnd("xdotool", {"key", "Escape"});
}

// Switches the session's keyboard to a layout for the life of the object.
class SessionLayout {
  public:
    explicit SessionLayout(const QString& layout) { runToEnd("setxkbmap", {layout}); }
    ~SessionLayout() { runToEnd("setxkbmap", {"us"}); }
    SessionLayout(const SessionLayout&) = delete;
    SessionLayout& operator=(const SessionLayout&) = delete;
};

// On AZERTY the digits need Shift: Ctrl with the key "1" is on chooses the
// first clip, with or without the Shift.
TEST(X11Application, TheTrayMenusDigitKeysWorkOnAFrenchKeyboard) {
    markOnboarded();
    storeTexts({"third", "second", "first"});
    Application app;
    ASSERT_TRUE(launch(app));
    AppModel& model = app.delegate().model();
    ASSERT_TRUE(waitUntil([&] { return model.recentClips().size() == 3; }));
    const SessionLayout french("fr");
    const struct {
        const char* keys;
        const char* copied;
    } cases[] = {
        {"ctrl+ampersand", "first"},       // the key of "&" and "1", without Shift
        {"ctrl+eacute", "second"},         // of "é" and "2"
        {"ctrl+shift+quotedbl", "third"},  // of """ and "3", with Shift
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(openTrayMenu(app));
        runToEnd("xdotool", {"key", c.keys});
        EXPECT_TRUE(waitUntil([&] { return !app.menu().menu().isVisible(); }));
        EXPECT_TRUE(waitUntil([&] {
            return runToEnd("xclip", {"-o", "-selection", "clipboard"}) == c.copied;
        }));
        // The copy moves its clip to the top; the next key counts from there.
        ASSERT_TRUE(waitUntil([&] {
            return !model.recentClips().empty() && model.recentClips().front().text == c.copied;
        }));
    }
}

}  // namespace
}  // namespace quillark
