#include <gtest/gtest.h>

#include <string>

#include "RgbPicture.h"
#include "platform/TextImage.h"
#include "platform/linux/ocr/LineInk.h"
#include "platform/linux/ocr/TextLineFinder.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::Panel;
using test::readRgb;
using test::TempDir;

int darkest(Pix* gray) {
    l_int32 value = 255;
    pixGetExtremeValue(gray, 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &value);
    return value;
}

// Light type on a dark bar comes out as dark type on white, like any other.
TEST(LineInkTest, LightTypeOnADarkBarComesOutDarkOnWhite) {
    TempDir dir;
    const std::string path = dir.file("bar.png");
    test::writePanelsPng(
        path, 300, 60, {255, 255, 255},
        {Panel{0, 10, 300, 40, {39, 39, 42}, {228, 228, 231}, {}, "Notifications", 14, 12}});
    const PixPtr rgb = readRgb(path);
    const std::vector<TextBox> lines = TextLineFinder().find(rgb.get());
    ASSERT_EQ(lines.size(), 1U);
    const PixPtr cut = LineInk().cut(rgb.get(), lines[0], 3);
    ASSERT_TRUE(cut);
    l_uint32 corner = 0;
    pixGetPixel(cut.get(), 0, 0, &corner);
    EXPECT_EQ(corner, 255U);
    EXPECT_LT(darkest(cut.get()), 64);
}

// The rules of a table set close around its words are not left in the cut of
// a line, where the engine would read them as letters.
TEST(LineInkTest, TableRulesAroundWordsArePaintedOut) {
    TempDir dir;
    const std::string path = dir.file("table.png");
    std::vector<Panel> cells;
    const char* words[2][3] = {{"Region", "Revenue", "Growth"}, {"Europe", "1,240", "+8.4%"}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells.push_back(Panel{10 + column * 80,
                                  10 + row * 22,
                                  81,
                                  23,
                                  {255, 255, 255},
                                  {31, 41, 55},
                                  test::Screenshot::Rgb{120, 120, 120},
                                  words[row][column],
                                  13,
                                  4});
        }
    }
    test::writePanelsPng(path, 270, 70, {243, 244, 246}, cells);
    const PixPtr rgb = readRgb(path);
    const std::vector<TextBox> lines = TextLineFinder().find(rgb.get());
    ASSERT_GE(lines.size(), 2U);
    for (const TextBox& line : lines) {
        const PixPtr cut = LineInk().cut(rgb.get(), line, 4);
        ASSERT_TRUE(cut);
        // The padding reaches the rules above and below the words: white.
        const int width = static_cast<int>(pixGetWidth(cut.get()));
        const int height = static_cast<int>(pixGetHeight(cut.get()));
        for (int y : {0, 1, height - 2, height - 1}) {
            for (int x = 0; x < width; ++x) {
                l_uint32 value = 0;
                pixGetPixel(cut.get(), x, y, &value);
                ASSERT_GE(value, 250U) << "a rule left at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace quillark
