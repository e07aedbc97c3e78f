// A clip picked in the quick panel while a terminal is in front lands at the
// terminal's prompt: the paste shortcut follows the window it goes to.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "X11PastingModel.h"
#include "X11Support.h"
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

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class X11TerminalPasteTest : public ::testing::Test, protected test::X11PastingModel {
  protected:
    X11TerminalPasteTest() { controller = std::make_unique<ui::QuickPanelController>(*model); }

    bool panelFocused() {
        ui::QuickSearchView* view = controller->view();
        return controller->panel().isVisible() && controller->panel().isActiveWindow() &&
               view != nullptr && view->searchField()->hasFocus();
    }

    std::unique_ptr<ui::QuickPanelController> controller;
};

TEST_F(X11TerminalPasteTest, AClipPickedInThePanelLandsAtTheXtermPrompt) {
    // A shell at a prompt: the line typed there, once entered, goes to a file.
    const auto line = data.path() / "entered";
    Child xterm(
        "xterm",
        {"-e", "sh", "-c", "printf 'prompt> '; read -r line; printf '%s' \"$line\" > \"$0\"",
         QString::fromStdString(line.string())},
        QByteArray(), false);
    ASSERT_TRUE(waitUntil(
        [&] { return model->previousApp() && model->previousApp()->windowClass == "XTerm"; }));

    auto picked = copy("echo picked from the panel");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }));
    auto before = copy("what the clipboard held before");
    ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }));

    controller->show();
    ASSERT_TRUE(waitUntil([&] { return panelFocused(); }));
    runToEnd("xdotool", {"type", "--delay", "20", "picked"});
    ASSERT_TRUE(waitUntil([&] {
        ui::QuickSearchView* view = controller->view();
        return view->query() == "picked" && view->results().size() == 1 &&
               view->selectedClip() != nullptr;
    }));
    runToEnd("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return !controller->panel().isVisible(); }));
    // The clipboard is given back once the keystroke has gone out; xterm has
    // asked for the pasted text before that.
    ASSERT_TRUE(waitUntil([&] {
        return runToEnd("xclip", {"-o", "-selection", "clipboard"}) ==
               "what the clipboard held before";
    }));
    ASSERT_TRUE(waitUntil([&] {
        const auto front = platform.workspace.frontmostApplication();
        return front && front->windowClass == "XTerm";
    }));
    runToEnd("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return xterm.finished(); }));
    EXPECT_EQ(contentsOf(line), "echo picked from the panel");
}

}  // namespace
}  // namespace quillark
