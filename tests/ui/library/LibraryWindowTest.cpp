#include <QLineEdit>
#include <QScreen>
#include <functional>
#include <vector>

#include "LibraryFixture.h"
#include "support/QtWait.h"
#include "ui/common/ScreenFit.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::test {
namespace {

using LibraryWindowTest = LibraryFixture;

TEST_F(LibraryWindowTest, ShowingAgainReusesTheWindowWithItsState) {
    seed({{1, ClipKind::text, "one"}});
    ui::LibraryView& view = open();
    ui::LibraryWindow* window = controller->window();
    EXPECT_EQ(window->windowTitle(), "Quillark");
    EXPECT_EQ(window->size(), QSize(1000, 640));
    view.setScope(ui::LibraryScope::Case::pinned);
    view.setQuery("one");
    controller->show();
    EXPECT_EQ(controller->window(), window);
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller->show();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view()->query(), "one");
    EXPECT_EQ(window->view()->scope(), ui::LibraryScope(ui::LibraryScope::Case::pinned));
}

// Quick Look is a window of its own: closing or hiding the library must take
// it along, and showing the library again must not bring it back.
TEST_F(LibraryWindowTest, QuickLookGoesWithTheLibraryAndStaysClosedWhenItReturns) {
    const std::string file = (data.path() / "note.txt").string();
    std::ofstream(file) << "hello";
    seed({{1, ClipKind::file, file}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    ui::LibraryWindow* window = controller->window();
    const std::vector<std::function<void()>> leave = {[&] { window->close(); },
                                                      [&] { window->hide(); }};
    for (const auto& goAway : leave) {
        view.setSelection({1});
        ASSERT_TRUE(view.toggleQuickLook());
        ASSERT_TRUE(view.quickLook()->isVisible());
        goAway();
        EXPECT_FALSE(view.quickLook()->isVisible());
        EXPECT_FALSE(view.quickLookURL().has_value());
        controller->show();
        QApplication::processEvents();
        EXPECT_FALSE(view.quickLook()->isVisible());
        // Space opens it again rather than closing what is no longer shown.
        ASSERT_TRUE(view.toggleQuickLook());
        EXPECT_TRUE(view.quickLook()->isVisible());
        ASSERT_TRUE(view.toggleQuickLook());
        EXPECT_FALSE(view.quickLook()->isVisible());
    }
}

TEST_F(LibraryWindowTest, ASavedFrameIsRestored) {
    open();
    controller->window()->resize(720, 500);
    controller->window()->close();
    ASSERT_TRUE(platform.defaults.stringValue("Library").has_value());
    controller.reset();
    open();
    EXPECT_EQ(controller->window()->size(), QSize(720, 500));
}

// A frame saved on a larger screen opens within this one, so its edges and
// its title bar stay in reach.
TEST_F(LibraryWindowTest, AFrameSavedOnALargerScreenOpensWithinThisOne) {
    open();
    ui::LibraryWindow* window = controller->window();
    const QRect room = window->screen()->availableGeometry();
    window->setGeometry(room.left() + 300, room.top() + 200, room.width() + 400,
                        room.height() + 300);
    window->close();
    controller.reset();
    open();
    const QRect frame = controller->window()->geometry();
    EXPECT_TRUE(room.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_GT(frame.width(), room.width() * 9 / 10);
}

// Run on a screen that holds the window's usual size and on one lower than
// it: the first frame, before the user ever placed the window, lies on the
// screen with its title bar.
TEST_F(LibraryWindowTest, TheFirstFrameFitsTheScreen) {
    open();
    ui::LibraryWindow* window = controller->window();
    const QRect room = window->screen()->availableGeometry();
    const QSize framed = window->size().grownBy({0, ui::ScreenFit::kTitleBarAllowance, 0, 0});
    EXPECT_LE(framed.width(), room.width());
    EXPECT_LE(framed.height(), room.height());
    if (room.height() >= ui::LibraryWindow::kDefaultHeight + ui::ScreenFit::kTitleBarAllowance) {
        EXPECT_EQ(window->size(),
                  QSize(ui::LibraryWindow::kDefaultWidth, ui::LibraryWindow::kDefaultHeight));
    }
    test::grabForReview(*window, "library-first-frame");
}

TEST_F(LibraryWindowTest, ADragSavesTheFrameOnceItStopsAndOnClose) {
    open();
    ui::LibraryWindow* window = controller->window();
    platform.defaults.remove("Library");
    // Dozens of moves a second while dragging: none is written on the spot.
    // (All of it within the test's screen of 800 x 600.)
    for (int step = 0; step < 40; ++step) {
        window->move(20 + step, 40 + step / 2);
        window->resize(700 + step, 460);
        QApplication::processEvents();
    }
    EXPECT_FALSE(platform.defaults.stringValue("Library").has_value());
    ASSERT_TRUE(waitQt([&] { return platform.defaults.stringValue("Library").has_value(); }));
    controller.reset();
    open();
    EXPECT_EQ(controller->window()->size(), QSize(739, 460));

    // A resize followed at once by closing is not lost.
    controller->window()->resize(700, 480);
    controller->window()->close();
    controller.reset();
    open();
    EXPECT_EQ(controller->window()->size(), QSize(700, 480));
}

}  // namespace
}  // namespace quillark::test
