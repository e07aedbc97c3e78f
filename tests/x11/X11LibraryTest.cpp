// The library window in a real X11 session: clips copied with xclip are
// listed, and a double click on one pastes it into another program's window.
#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>

#include "X11PastingModel.h"
#include "X11Support.h"
#include "ui/common/ClipListModel.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibraryView.h"
#include "ui/library/LibraryWindow.h"
#include "ui/library/LibraryWindowController.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark {
namespace {

using test::Child;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11LibraryTest : public ::testing::Test, protected test::X11PastingModel {
  protected:
    X11LibraryTest() { controller = std::make_unique<ui::LibraryWindowController>(*model); }

    std::unique_ptr<ui::LibraryWindowController> controller;
};

TEST_F(X11LibraryTest, ADoubleClickPastesTheClipIntoTheWindowBehind) {
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));
    auto first = copy("quarterly pricing table");
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 1; }));
    auto second = copy("what the clipboard held before");
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return model->previousApp() &&
               model->previousApp()->bundleID == "org.example.QuillarkHelper";
    }));

    // What the tray menu's "Open Quillark" does.
    controller->show();
    ui::LibraryView& view = *controller->window()->view();
    ASSERT_TRUE(waitUntil(
        [&] { return view.clips().size() == 2 && controller->window()->isActiveWindow(); }));
    ui::LibraryClipList* list = view.clipList();
    const int row = view.clipModel()->rowOf(*view.clips().back().id);
    ASSERT_EQ(view.clips().back().text, "quarterly pricing table");
    const QPoint spot =
        list->viewport()->mapToGlobal(list->visualRect(view.clipModel()->index(row, 0)).center());
    runToEnd("xdotool", {"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click",
                         "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitUntil([&] { return target.hasLine("text:quarterly pricing table"); }))
        << target.output().toStdString();
    // The library stays open behind the program it pasted into.
    EXPECT_TRUE(controller->window()->isVisible());
}

// Closed from the window manager (openbox's Alt+F4), the library takes its
// Quick Look window along, and showing the library again leaves it closed.
TEST_F(X11LibraryTest, ClosingTheWindowFromTheDesktopClosesItsQuickLook) {
    const auto note = data.path() / "note.txt";
    std::ofstream(note) << "the quarterly numbers";
    Child file("xclip", {"-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"},
               QByteArray::fromStdString("file://" + note.string() + "\r\n"));
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 1; }));

    controller->show();
    ui::LibraryWindow* window = controller->window();
    ui::LibraryView& view = *window->view();
    ASSERT_TRUE(waitUntil([&] { return view.clips().size() == 1 && window->isActiveWindow(); }));
    view.setSelection({*view.clips().front().id});
    ASSERT_TRUE(view.toggleQuickLook());
    ui::QuickLookWindow* quickLook = view.quickLook();
    ASSERT_TRUE(waitUntil([&] { return quickLook->mode() == "text"; }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));

    runToEnd("xdotool", {"key", "alt+F4"});
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(quickLook->isVisible());
    EXPECT_FALSE(view.quickLookURL().has_value());

    controller->show();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(quickLook->isVisible());
}

}  // namespace
}  // namespace quillark
