#include "ui/panel/PanelPlacement.h"

#include <gtest/gtest.h>

namespace quillark::ui {
namespace {

using Screen = PanelPlacement::Screen;

TEST(PanelPlacementTest, CentresHorizontallyAndPutsTheCentre62PercentUp) {
    const QSize panel(720, 440);
    const struct {
        QRect available;
        QPoint expected;
    } cases[] = {
        // 0.38 × 800 − 220 = 84 from the top of the free area.
        {QRect(0, 0, 1280, 800), QPoint(280, 84)},
        // A top bar of 28 pixels moves the free area down and shortens it.
        {QRect(0, 28, 1280, 772), QPoint(280, 28 + 73)},
        // A second screen to the right, taller.
        {QRect(1280, 0, 1920, 1080), QPoint(1280 + 600, 190)},
        // A screen above the first (negative coordinates).
        {QRect(0, -1080, 1920, 1080), QPoint(600, -1080 + 190)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelPlacement::topLeft(c.available, panel), c.expected) << c.available.x();
    }
}

TEST(PanelPlacementTest, PicksTheScreenUnderThePointerElseThePrimary) {
    const std::vector<Screen> screens = {
        {QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)},
        {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)},
    };
    EXPECT_EQ(PanelPlacement::screenFor(screens, 0, QPoint(2000, 500))->frame, screens[1].frame);
    EXPECT_EQ(PanelPlacement::screenFor(screens, 1, QPoint(10, 10))->frame, screens[0].frame);
    // Off every screen: the primary one, whichever it is.
    EXPECT_EQ(PanelPlacement::screenFor(screens, 1, QPoint(-500, 5000))->frame, screens[1].frame);
    EXPECT_EQ(PanelPlacement::screenFor(screens, 0, QPoint(-500, 5000))->frame, screens[0].frame);
    // No screen at all: nowhere (the panel keeps its place).
    EXPECT_FALSE(PanelPlacement::screenFor({}, std::nullopt, QPoint(0, 0)));
}

}  // namespace
}  // namespace quillark::ui
