// The quick panel in a real X11 session: the global hotkey, typing, the
// one-step paste into another program's window and focus loss, with keys and
// clicks from xdotool and copies from xclip.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "X11PastingModel.h"
#include "X11Support.h"
#include "platform/linux/shell/XcbShortcutRegistry.h"
#include "store/ClipRecord.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11QuickPanelTest : public ::testing::Test, protected test::X11PastingModel {
  protected:
    X11QuickPanelTest() {
        controller = std::make_unique<ui::QuickPanelController>(*model);
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        shortcuts = std::make_unique<XcbShortcutRegistry>(
            x11->connection(), x11->display(), platform.defaults,
            std::map<std::string, std::optional<std::string>>{{"quickSearch", "Ctrl+Alt+V"}},
            platform.main, platform.log, XcbShortcutRegistry::Timing{});
        // What the application shell does with the key.
        shortcuts->onKeyUp("quickSearch", [this] {
            if (controller->panel().isVisible()) {
                controller->panel().close();
            } else {
                controller->show();
            }
        });
    }

    bool panelFocused() {
        ui::QuickSearchView* view = controller->view();
        return controller->panel().isVisible() && controller->panel().isActiveWindow() &&
               view != nullptr && view->searchField()->hasFocus();
    }

    std::unique_ptr<ui::QuickPanelController> controller;
    std::unique_ptr<XcbShortcutRegistry> shortcuts;
};

TEST_F(X11QuickPanelTest, TheHotkeyOpensThePanelAndReturnPastesIntoTheWindowBehindIt) {
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));
    auto first = copy("quarterly pricing table");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    auto second = copy("what the clipboard held before");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return model->previousApp() &&
               model->previousApp()->bundleID == "org.example.QuillarkHelper";
    }));

    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panelFocused(); }));
    runToEnd("xdotool", {"type", "--delay", "20", "quarterly"});
    ASSERT_TRUE(waitUntil([&] {
        ui::QuickSearchView* view = controller->view();
        return view->query() == "quarterly" && view->results().size() == 1 &&
               view->selectedClip() != nullptr;
    }));
    runToEnd("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return target.hasLine("text:quarterly pricing table"); }))
        << target.output().toStdString();
    EXPECT_FALSE(controller->panel().isVisible());
    // Half a second later the clipboard holds what it held before.
    ASSERT_TRUE(waitUntil([&] {
        return runToEnd("xclip", {"-o", "-selection", "clipboard"}) ==
               "what the clipboard held before";
    }));
    // Neither the paste nor the restore was recorded as a copy: the next
    // outside copy is the third clip.
    auto marker = copy("copied after the paste");
    ASSERT_TRUE(waitUntil([&] { return clips().size() >= 3; }));
    EXPECT_EQ(clips().size(), 3u);

    // The hotkey toggles.
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panelFocused(); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return !controller->panel().isVisible(); }));

    // A click into another program's window closes the panel.
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panelFocused(); }));
    const QByteArray window =
        runToEnd("xdotool", {"search", "--name", "quillark paste target"}).trimmed();
    ASSERT_FALSE(window.isEmpty());
    const QString id = QString::fromLatin1(window.split('\n').front());
    // Out from under the panel, which stays above other windows.
    runToEnd("xdotool", {"windowmove", "--sync", id, "0", "620"});
    runToEnd("xdotool", {"mousemove", "--window", id, "20", "20", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return !controller->panel().isVisible(); }));
    EXPECT_EQ(runToEnd("xdotool", {"getactivewindow"}).trimmed(), id.toLatin1());
}

}  // namespace
}  // namespace quillark
