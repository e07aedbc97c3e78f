// The library window in a real X11 session: clips copied with xclip are
// listed, a double click on one pastes it into another program's window, and
// one dragged there is dropped into it.
#include <QApplication>
#include <QRect>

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
    const QPoint spot = test::serverPoint(
        list->viewport()->mapToGlobal(list->visualRect(view.clipModel()->index(row, 0)).center()));
    runToEnd("xdotool", {"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click",
                         "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitUntil([&] { return target.hasLine("text:quarterly pricing table"); }))
        << target.output().toStdString();
    // The library stays open behind the program it pasted into.
    EXPECT_TRUE(controller->window()->isVisible());
}

// A clip dragged from the list and dropped on another program's text field
// lands there: the drop target asks for the dragged data with a request of
// its own, which must reach the drag.
TEST_F(X11LibraryTest, AClipDraggedOntoAnotherProgramsFieldIsDroppedThere) {
    auto copied = copy("the dragged paragraph");
    ASSERT_TRUE(waitUntil([&] { return model->recentClips().size() == 1; }));
    copied.reset();
    Child target(X11_HELPER, {"target"}, QByteArray(), false);
    ASSERT_TRUE(waitUntil([&] { return target.hasLineStartingWith("ready"); }));
    const QByteArray targetWindow = target.output().split('\n').front().mid(6);

    controller->show();
    ui::LibraryWindow* window = controller->window();
    ui::LibraryView& view = *window->view();
    ASSERT_TRUE(waitUntil([&] { return view.clips().size() == 1 && window->isActiveWindow(); }));
    // Side by side, so that the pointer passes from one to the other; the
    // X server counts in device pixels.
    const qreal ratio = qApp->devicePixelRatio();
    window->setGeometry(20, 40, 700, 500);
    runToEnd("xdotool",
             {"windowmove", "--sync", QString::fromLatin1(targetWindow),
              QString::number(qRound(800 * ratio)), QString::number(qRound(300 * ratio))});
    ui::LibraryClipList* list = view.clipList();
    ASSERT_TRUE(waitUntil([&] { return window->geometry().right() < 760; }));
    const QPoint from = test::serverPoint(
        list->viewport()->mapToGlobal(list->visualRect(view.clipModel()->index(0, 0)).center()));
    // The middle of the field, where the server has it (the window manager
    // put a frame around it).
    QRect field;
    for (const QByteArray& line :
         runToEnd("xwininfo", {"-id", QString::fromLatin1(targetWindow)}).split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.contains("Absolute upper-left X:")) {
            field.moveLeft(value.toInt());
        } else if (line.contains("Absolute upper-left Y:")) {
            field.moveTop(value.toInt());
        } else if (line.contains("Width:")) {
            field.setWidth(value.toInt());
        } else if (line.contains("Height:")) {
            field.setHeight(value.toInt());
        }
    }
    const QPoint to = field.center();
    ASSERT_GT(to.x(), 760 * ratio);

    // At a hand's pace: the drag runs its own event loop in this process,
    // so the whole gesture is one program of its own.
    const auto at = [](int x, int y) {
        return QStringList{"mousemove",        "--sync", QString::number(x),
                           QString::number(y), "sleep",  "0.1"};
    };
    QStringList gesture = at(from.x(), from.y());
    gesture << "mousedown"
            << "1";
    for (int step = 1; step <= 8; ++step) {
        gesture << at(from.x() + (to.x() - from.x()) * step / 8,
                      from.y() + (to.y() - from.y()) * step / 8);
    }
    gesture << at(to.x() + 4, to.y() + 2) << "sleep"
            << "0.3"
            << "mouseup"
            << "1";
    Child drag("xdotool", gesture);
    ASSERT_TRUE(waitUntil([&] { return target.hasLine("text:the dragged paragraph"); }))
        << target.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return drag.finished(); }));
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
