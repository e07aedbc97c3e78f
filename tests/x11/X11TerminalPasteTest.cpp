// A clip picked in the quick panel while a terminal is in front lands at the
// terminal's prompt: the paste shortcut follows the window it goes to.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QUrl>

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

    // The application's log, for a failure's message.
    std::string logText() const {
        std::string text;
        for (const auto& entry : platform.log.entries()) {
            text += entry.message + "\n";
        }
        return text;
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
    })) << logText();
    ASSERT_TRUE(waitUntil([&] {
        const auto front = platform.workspace.frontmostApplication();
        return front && front->windowClass == "XTerm";
    }));
    runToEnd("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return xterm.finished(); }));
    EXPECT_EQ(contentsOf(line), "echo picked from the panel");
}

// A clip without text, picked in the panel with the keyboard (Down to the
// second row, Return) while xterm is in front, after the user had selected
// text elsewhere: files are typed as their quoted paths; a picture types
// nothing, least of all the older selection, which xterm's Shift+Insert pastes.
TEST_F(X11TerminalPasteTest, AClipWithoutTextTypesItsPathsOrNothingAtTheXtermPrompt) {
    const auto file = data.path() / "it's a file.txt";
    std::ofstream(file) << "contents";
    const auto picture = data.path() / "picture.png";
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const QString fileUri =
        QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded()) +
        "\r\n";
    const auto uriList = data.path() / "files.uri";
    std::ofstream(uriList) << fileUri.toStdString();

    const struct {
        const char* name;
        QStringList owned;
        ClipKind kind;
        std::string typed;
    } cases[] = {
        {"a file clip",
         {"text/uri-list", QString::fromStdString(uriList.string())},
         ClipKind::file,
         "'" + data.path().string() + "/it'\\''s a file.txt'"},
        {"an image clip",
         {"application/x-qt-image", QString::fromStdString(picture.string())},
         ClipKind::image,
         ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = data.path() / ("entered" + std::to_string(++round));
        Child xterm(
            "xterm",
            {"-e", "sh", "-c", "printf 'prompt> '; read -r line; printf '%s' \"$line\" > \"$0\"",
             QString::fromStdString(line.string())},
            QByteArray(), false);
        ASSERT_TRUE(waitUntil([&] {
            const auto front = platform.workspace.frontmostApplication();
            return front && front->windowClass == "XTerm";
        }));
        Child selected("xclip", {"-quiet", "-selection", "primary", "-i"},
                       "echo the older selection");
        const auto stored = clips().size();
        Child owner(X11_HELPER, QStringList{"own"} + c.owned);
        ASSERT_TRUE(waitUntil([&] { return owner.hasLine("ready"); }));
        ASSERT_TRUE(waitUntil(
            [&] { return clips().size() == stored + 1 && clips().back().kind == c.kind; }));
        const QByteArray held = "what the clipboard held before " + QByteArray::number(round);
        auto before = copy(held);
        ASSERT_TRUE(waitUntil([&] { return clips().size() == stored + 2; }));
        ASSERT_TRUE(waitUntil(
            [&] { return model->previousApp() && model->previousApp()->windowClass == "XTerm"; }));

        controller->show();
        ASSERT_TRUE(waitUntil([&] { return panelFocused(); }));
        // The user picks the clip under the copy just made once they see it
        // listed, whenever its list arrives: highlighted, on top.
        ASSERT_TRUE(waitUntil([&] {
            const Clip* clip = controller->view()->selectedClip();
            return clip != nullptr && clip->text == held.toStdString() &&
                   controller->view()->results().front().id == clip->id;
        }));
        runToEnd("xdotool", {"key", "Down"});
        ASSERT_TRUE(waitUntil([&] {
            const Clip* clip = controller->view()->selectedClip();
            return clip != nullptr && clip->kind == c.kind;
        }));
        runToEnd("xdotool", {"key", "Return"});
        ASSERT_TRUE(waitUntil([&] { return !controller->panel().isVisible(); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto front = platform.workspace.frontmostApplication();
            return front && front->windowClass == "XTerm";
        }));
        // Once the paste is over: the clipboard given back, or the picture
        // left on it when no key went out.
        ASSERT_TRUE(waitUntil([&] {
            return runToEnd("xclip", {"-o", "-selection", "clipboard"}) == held ||
                   platform.log.contains(LogLevel::info,
                                         "Paste keystroke not sent: the terminal can't take a "
                                         "clip without text; it is on the clipboard to paste "
                                         "elsewhere");
        })) << logText();
        runToEnd("xdotool", {"key", "Return"});
        ASSERT_TRUE(waitUntil([&] { return xterm.finished(); }));
        EXPECT_EQ(contentsOf(line), c.typed);
    }
}

}  // namespace
}  // namespace quillark
