// The whole application under a window manager that prevents focus stealing
// (xfwm4, run by scripts/with-xfwm4): the panel the real hotkey opens gets the
// keyboard focus away from the window the user was typing in.
#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "X11Support.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "support/TempDir.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const xdg = ::testing::AddGlobalTestEnvironment(new test::XdgEnvironment);
const auto* const qt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

QByteArray focusedWindowName() {
    const QByteArray window = runToEnd("xdotool", {"getwindowfocus"}).trimmed();
    return window.isEmpty() ? QByteArray()
                            : runToEnd("xdotool", {"getwindowname", window}).trimmed();
}

TEST(X11Focus, TheHotkeyPanelTakesTheFocusFromTheWindowBeingTypedIn) {
    const QByteArray wm = runToEnd("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    ASSERT_TRUE(wm.contains("window id")) << "needs a window manager (scripts/with-xfwm4)";
    QSettingsUserDefaults().set("onboarded", true);
    Application app;
    app.launch();
    AppDelegate& d = app.delegate();
    ASSERT_TRUE(waitUntil([&] { return d.model().database() != nullptr; }));
    // The panel has been open once before: its window is kept, so showing it
    // again brings no fresh event of its own.
    QWidget& panel = d.quickPanel().panel();
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }));

    // The user types in another program started after us. Like most toolkits
    // it stamps its window with the time of each key, so the window manager
    // knows that input is newer than anything our windows have seen.
    Child target(X11_HELPER, {"target"});
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));
    ASSERT_TRUE(waitUntil([] { return focusedWindowName() == "quillark paste target"; }))
        << "focus on " << focusedWindowName().toStdString();
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    runToEnd("xdotool", {"type", "ls"});
    ASSERT_TRUE(waitUntil([&] { return target.hasLine("text:ls"); }));

    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
    EXPECT_TRUE(waitUntil([] { return focusedWindowName() == "Quillark Smart Search"; }))
        << "focus stayed on " << focusedWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel.isActiveWindow(); }));

    // What the user types next lands in the panel's field, not the other program.
    runToEnd("xdotool", {"type", "pricing"});
    ui::QuickSearchView* view = d.quickPanel().view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(waitUntil([&] { return view->searchField()->text() == "pricing"; }))
        << "field: " << view->searchField()->text().toStdString();
    EXPECT_FALSE(target.hasLineStartingWith("text:lsp"));
    panel.grab().save(QDir::tempPath() + "/quillark-x11-focus-panel.png");
}

}  // namespace
}  // namespace quillark
