#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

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

// A spreadsheet's light grid: its lines, far fainter than the type, are not
// painted out with the strokes of the cells' frames, but they are no part of
// the words either. Nothing of them is left in a cut: neither in its padding
// nor where one runs between two cells' words found as one line.
TEST(LineInkTest, ALightGridIsLeftOutOfTheCut) {
    TempDir dir;
    const std::string path = dir.file("grid.png");
    const test::Screenshot::Rgb grid{214, 214, 214};
    std::vector<Panel> cells;
    const char* words[4][3] = {{"Qty", "Price", "Item"},
                               {"12", "4.20", "Tea"},
                               {"3", "9.75", "Jam"},
                               {"40", "0.15", "Salt"}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells.push_back(Panel{8 + column * 36,
                                  8 + row * 26,
                                  37,
                                  27,
                                  {255, 255, 255},
                                  {20, 20, 20},
                                  grid,
                                  words[row][column],
                                  13,
                                  2});
        }
    }
    test::writePanelsPng(path, 130, 124, {255, 255, 255}, cells);
    const PixPtr rgb = readRgb(path);
    // The words of each row, found as one line across the grid between them.
    for (int row = 0; row < 4; ++row) {
        const TextBox line{10, 10 + row * 26, 116, 25 + row * 26};
        const PixPtr cut = LineInk().cut(rgb.get(), line, 4);
        ASSERT_TRUE(cut);
        const int width = static_cast<int>(pixGetWidth(cut.get()));
        const int height = static_cast<int>(pixGetHeight(cut.get()));
        for (int x = 0; x < width; ++x) {
            int marked = 0;
            for (int y = 0; y < height; ++y) {
                l_uint32 value = 0;
                pixGetPixel(cut.get(), x, y, &value);
                marked += value < 255 ? 1 : 0;
                const bool padding = y < 3 || y >= height - 3 || x < 3 || x >= width - 3;
                ASSERT_FALSE(padding && value < 255) << "grid left at " << x << "," << y;
            }
            EXPECT_LE(marked, line.height()) << "a grid line left at column " << x;
        }
    }
}

// A word processor's status bar: fields of one colour set in a bar of a
// darker one, two pixels of it between fields, and the letters at both ends
// of each word touching it. Each field's cut keeps its word whole, the
// letters against a divider too, rather than painting them out with it.
TEST(LineInkTest, LettersTouchingAStripeBetweenFieldsStay) {
    TempDir dir;
    const test::Screenshot::Rgb ink{46, 52, 54};
    const test::Screenshot::Rgb stripe{205, 199, 194};
    std::vector<Panel> panels = {
        Panel{0, 0, 300, 30, {255, 255, 255}, ink, {}, "Minutes of the garden club", 12, 10},
        Panel{0, 32, 300, 21, stripe, ink, {}, "", 12, 0}};
    // Each field a pixel narrower than its word: the stripe after it covers
    // the fringe of its last letter. The word sits a few pixels below the
    // field's top, set in a band of the field's colour.
    const test::Screenshot::Rgb field{246, 245, 244};
    const std::vector<std::pair<std::string, int>> fields = {
        {"Insert", 35}, {"default", 42}, {"Latin", 30}};
    int x = 10;
    for (const auto& [word, width] : fields) {
        panels.push_back(Panel{x, 34, width, 17, field, ink, {}, "", 12, 0});
        panels.push_back(Panel{x, 36, width, 13, field, ink, {}, word, 12, 0});
        x += width + 2;
    }
    for (int quality : {0, 90}) {
        const std::string path =
            dir.file("bar-" + std::to_string(quality) + (quality == 0 ? ".png" : ".jpg"));
        if (quality == 0) {
            test::writePanelsPng(path, 300, 56, {222, 220, 216}, panels);
        } else {
            test::writePanelsJpeg(path, 300, 56, {222, 220, 216}, panels, quality);
        }
        const PixPtr rgb = readRgb(path);
        const TextLineFinder::Found found = TextLineFinder().findWithDividers(rgb.get());
        int fieldsCut = 0;
        for (const TextBox& line : found.lines) {
            if (line.bottom <= 32) {
                continue;  // the page's
            }
            ++fieldsCut;
            const int padding = 3;
            const PixPtr cut = LineInk().cut(rgb.get(), line, padding, found.dividers);
            ASSERT_TRUE(cut);
            // The columns with type in them reach both ends of the line.
            const int width = static_cast<int>(pixGetWidth(cut.get()));
            const int height = static_cast<int>(pixGetHeight(cut.get()));
            int first = width;
            int last = -1;
            for (int cx = 0; cx < width; ++cx) {
                for (int cy = 0; cy < height; ++cy) {
                    l_uint32 value = 255;
                    pixGetPixel(cut.get(), cx, cy, &value);
                    if (value < 128) {
                        first = std::min(first, cx);
                        last = std::max(last, cx);
                    }
                }
            }
            const int left = std::max(0, line.left - padding);
            EXPECT_LE(first + left, line.left + 3)
                << "the first letter of the field at " << line.left << " at quality " << quality;
            EXPECT_GE(last + left, line.right - 4)
                << "the last letter of the field at " << line.left << " at quality " << quality;
        }
        EXPECT_GE(fieldsCut, 3) << "at quality " << quality;
    }
}

// Two small saturated labels side by side with a little page between them,
// stored as JPEG, and a line found over the end of the first and the whole
// of the second (the first's edge joined to the second's word). The second
// label's colour is its background, however JPEG's noise blurs where it
// starts: its word comes out whole, its first letter too.
TEST(LineInkTest, TypeOnALabelBesideAnotherStaysInJpeg) {
    TempDir dir;
    const std::vector<Panel> labels = {
        Panel{10, 10, 104, 16, {22, 163, 74}, {255, 255, 255}, {}, "Dentist", 11, 3},
        Panel{122, 10, 104, 16, {147, 51, 234}, {255, 255, 255}, {}, "Review", 11, 3}};
    for (int quality : {60, 70}) {
        const std::string path = dir.file("labels-" + std::to_string(quality) + ".jpg");
        test::writePanelsJpeg(path, 240, 36, {255, 255, 255}, labels, quality);
        const PixPtr rgb = readRgb(path);
        const TextBox line{108, 10, 175, 26};
        const int padding = 3;
        const PixPtr cut = LineInk().cut(rgb.get(), line, padding);
        ASSERT_TRUE(cut);
        const auto at = [&](int x, int y) {
            l_uint32 value = 0;
            pixGetPixel(cut.get(), x - (line.left - padding), y - (line.top - padding), &value);
            return static_cast<int>(value);
        };
        // The second label's colour before its first letter, the R, and
        // between the R's strokes: background.
        int darkInR = 0;
        int background = 0;
        for (int y = 14; y < 23; ++y) {
            background += at(123, y) > 192 ? 1 : 0;
            for (int x = 125; x < 131; ++x) {
                darkInR += at(x, y) < 128 ? 1 : 0;
            }
        }
        EXPECT_EQ(background, 9) << "at quality " << quality;
        EXPECT_GE(darkInR, 10) << "at quality " << quality;
        EXPECT_LE(darkInR, 40) << "at quality " << quality;
    }
}

// Bold type set close on a bar that ends just past it: a spreadsheet's bold
// column header on its tinted row, a sheet's name on its tab. In a short
// stretch of such a line the type covers more than the bar does, yet the bar
// stays the background: every third of the word keeps its letters.
TEST(LineInkTest, BoldTypeSetCloseStaysTypeOnItsBar) {
    const PixPtr rgb = readRgb(std::string(QUILLARK_OCR_SCREENS) + "/window-order-sheet-2x.png");
    ASSERT_TRUE(rgb);
    // "Shipped" on the header row, "Returns" on its tab.
    for (const TextBox& word : {TextBox{1157, 394, 1279, 422}, TextBox{215, 897, 329, 918}}) {
        const int padding = std::max(2, word.height() / 5);
        const PixPtr cut = LineInk().cut(rgb.get(), word, padding);
        ASSERT_TRUE(cut);
        std::array<int, 3> dark{};
        for (int y = padding; y < padding + word.height(); ++y) {
            for (int x = padding; x < padding + word.width(); ++x) {
                l_uint32 value = 0;
                pixGetPixel(cut.get(), x, y, &value);
                dark[static_cast<std::size_t>(3 * (x - padding) / word.width())] +=
                    value < 128 ? 1 : 0;
            }
        }
        const int most = *std::max_element(dark.begin(), dark.end());
        for (std::size_t third = 0; third < dark.size(); ++third) {
            EXPECT_GE(3 * dark[third], most)
                << "third " << third << " of the word at " << word.left << "," << word.top;
        }
    }
}

}  // namespace
}  // namespace quillark
