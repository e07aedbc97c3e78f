#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RgbPicture.h"
#include "platform/TextImage.h"
#include "platform/linux/ocr/TextLineFinder.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::Panel;
using test::readRgb;
using test::TempDir;

// Film grain over the whole picture: every pixel a little lighter or darker.
void addGrain(Pix* rgb, int strength) {
    std::minstd_rand random(7);
    const int width = static_cast<int>(pixGetWidth(rgb));
    const int height = static_cast<int>(pixGetHeight(rgb));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int shift = static_cast<int>(random() % (2 * strength + 1)) - strength;
            l_int32 r = 0, g = 0, b = 0;
            pixGetRGBPixel(rgb, x, y, &r, &g, &b);
            pixSetRGBPixel(rgb, x, y, std::clamp(r + shift, 0, 255), std::clamp(g + shift, 0, 255),
                           std::clamp(b + shift, 0, 255));
        }
    }
}

bool holds(const TextBox& box, int x, int y) {
    return box.left <= x && x < box.right && box.top <= y && y < box.bottom;
}

// On a grainy photo the grain steps almost everywhere; the headline, the
// subtitle and the button on it are still found as lines of their own, not
// as one area the size of the picture.
TEST(TextLineFinderTest, FindsTheLinesOnAGrainyPhoto) {
    TempDir dir;
    const std::string path = dir.file("poster.png");
    const test::Screenshot::Rgb photo{150, 100, 60};
    const test::Screenshot::Rgb white{255, 255, 255};
    const std::vector<Panel> panels = {
        Panel{20, 20, 480, 50, photo, white, {}, "Harvest Festival", 36, 6},
        Panel{20, 80, 480, 30, photo, white, {}, "Three days of folk and jazz", 18, 6},
        Panel{20, 130, 120, 32, {245, 158, 11}, {31, 41, 55}, {}, "Get tickets", 15, 8},
        Panel{20, 190, 480, 24, photo, white, {}, "Gates open at noon on Friday", 13, 6}};
    test::writePanelsPng(path, 520, 260, photo, panels);
    const PixPtr rgb = readRgb(path);
    addGrain(rgb.get(), 30);
    const std::vector<TextBox> lines = TextLineFinder().find(rgb.get());
    for (const Panel& panel : panels) {
        // Where the panel's type stands: its inset and half its size in.
        const int x = panel.x + panel.inset + panel.textPixels;
        const int y = panel.y + panel.inset + panel.textPixels / 2;
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const TextBox& box) { return holds(box, x, y); });
        ASSERT_NE(line, lines.end()) << panel.text;
        EXPECT_LT(line->height(), 2 * panel.textPixels) << panel.text;
    }
}

}  // namespace
}  // namespace quillark
