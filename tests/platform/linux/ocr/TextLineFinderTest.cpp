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

// A status bar's fields drawn edge to edge, each word a pixel or two from the
// divider beside it: each field is a line of its own, so that its word is not
// read run together with the next one.
TEST(TextLineFinderTest, KeepsFieldsDrawnEdgeToEdgeApart) {
    TempDir dir;
    const test::Screenshot::Rgb bar{222, 220, 216};
    const test::Screenshot::Rgb field{246, 245, 244};
    const test::Screenshot::Rgb frame{204, 200, 196};
    const test::Screenshot::Rgb ink{46, 52, 54};
    const test::Screenshot::Rgb divider{160, 156, 150};
    // The page above the bar, in type as large as the bar's.
    std::vector<Panel> panels = {
        Panel{0, 0, 300, 60, {255, 255, 255}, ink, {}, "Minutes of the garden club", 12, 10},
        Panel{0, 30, 300, 30, {255, 255, 255}, ink, {}, "Present: Ingrid and Tomas", 12, 10}};
    std::vector<int> dividers;
    int x = 10;
    // As wide as each word, which starts a pixel after the divider.
    const std::vector<std::pair<std::string, int>> fields = {
        {"Insert", 39}, {"default", 46}, {"C-US", 34}, {"24", 17}, {"pt", 15}};
    for (const auto& [word, width] : fields) {
        panels.push_back(Panel{x, 64, width, 18, field, ink, frame, word, 12, 2});
        x += width;
        dividers.push_back(x);
        panels.push_back(Panel{x, 64, 1, 18, divider, ink, {}, "", 12, 0});
        ++x;
    }
    dividers.pop_back();  // the last field's, with nothing beyond it
    for (int quality : {0, 75, 90}) {
        const std::string path =
            dir.file("status-" + std::to_string(quality) + (quality == 0 ? ".png" : ".jpg"));
        if (quality == 0) {
            test::writePanelsPng(path, 300, 86, bar, panels);
        } else {
            test::writePanelsJpeg(path, 300, 86, bar, panels, quality);
        }
        const PixPtr rgb = readRgb(path);
        const std::vector<TextBox> lines = TextLineFinder().find(rgb.get());
        ASSERT_FALSE(lines.empty());
        for (const TextBox& line : lines) {
            if (line.bottom <= 64) {
                continue;  // the page's
            }
            for (const int at : dividers) {
                EXPECT_FALSE(line.left < at && at + 1 < line.right)
                    << "a line from " << line.left << " to " << line.right
                    << " runs over the divider at " << at << " at quality " << quality;
            }
        }
    }
}

// Lines of prose and code set close, with the stems of j, p, g and l standing
// out above and below the letters beside them, and a descender meeting the
// next line's capital: no divider is told among them, so no word is split
// ("ma lbox", "pro jects") into pieces read apart.
TEST(TextLineFinderTest, TellsNoDividersInTheStemsOfLetters) {
    TempDir dir;
    const test::Screenshot::Rgb ink{20, 20, 20};
    const test::Screenshot::Rgb page{255, 255, 255};
    const std::vector<std::string> texts = {
        "than expected across most stations", "replaced after a storm in May. Readings",
        "customer.mailbox.deliver(message)", "anna@workstation:~/projects/ledger",
        "lightly jumping"};
    for (int pixels : {11, 14, 20}) {
        std::vector<Panel> panels;
        int y = 4;
        for (const std::string& text : texts) {
            panels.push_back(Panel{4, y, 600, pixels + 2, page, ink, {}, text, pixels, 0});
            y += pixels + 2;
        }
        for (int quality : {0, 80}) {
            const std::string path =
                dir.file("prose-" + std::to_string(pixels) + "-" + std::to_string(quality) +
                         (quality == 0 ? ".png" : ".jpg"));
            if (quality == 0) {
                test::writePanelsPng(path, 620, y + 8, page, panels);
            } else {
                test::writePanelsJpeg(path, 620, y + 8, page, panels, quality);
            }
            const PixPtr rgb = readRgb(path);
            const TextLineFinder::Found found = TextLineFinder().findWithDividers(rgb.get());
            for (const TextBox& divider : found.dividers) {
                ADD_FAILURE() << "a divider at " << divider.left << "," << divider.top
                              << " in type of " << pixels << " pixels at quality " << quality;
            }
        }
    }
}

// Type is full of small marks set close to letters: dots over i and j, full
// stops, colons, commas, and letters drawn as one thin stroke standing a
// word's space from the next word (a lone I, an l). None of them is told as
// a mark standing alone, as a ruler's dots and ticks are, so none is left out
// of its line. Nor is a full stop in the wide cell of fixed-width type, which
// stands further from the letters beside it, in code and terminals at one and
// two times their size, nor a letter or sign that is a line on its own (a
// roman numeral heading, an exclamation).
TEST(TextLineFinderTest, TellsNoMarksStandingAloneInType) {
    TempDir dir;
    const test::Screenshot::Rgb ink{20, 20, 20};
    const test::Screenshot::Rgb page{255, 255, 255};
    struct Text {
        std::string text;
        bool monospace;
        bool apart = false;  // with a few lines' space around it, as a heading
    };
    const std::vector<Text> texts = {
        {"Can I help you, Ingrid? Yes: I will, i.e. at 3.15 today.", false},
        {"test export::writes_header_row ok", false},
        {"anna@workstation:~/ledger$ ls -l | wc -l", false},
        {"Part I of 2, line l; see p. 4 and fig. 1 i j", false},
        {"tests/export_test.rs", true},
        {"settings.toml", true},
        {"I", false, true},
        {"II", false, true},
        {"!", false, true},
        {"iii.", false, true},
        {"!!!", false, true},
        {"l", true, true}};
    for (int pixels : {11, 13, 14, 20, 26}) {
        std::vector<Panel> panels;
        int y = 4;
        for (const Text& text : texts) {
            const int space = text.apart ? 3 * pixels : 0;
            panels.push_back(Panel{4,
                                   y + space,
                                   760,
                                   pixels + 4,
                                   page,
                                   ink,
                                   {},
                                   text.text,
                                   pixels,
                                   0,
                                   text.monospace});
            y += pixels + 4 + 2 * space;
        }
        for (int quality : {0, 80}) {
            const std::string path =
                dir.file("marks-" + std::to_string(pixels) + "-" + std::to_string(quality) +
                         (quality == 0 ? ".png" : ".jpg"));
            if (quality == 0) {
                test::writePanelsPng(path, 780, y + 8, page, panels);
            } else {
                test::writePanelsJpeg(path, 780, y + 8, page, panels, quality);
            }
            const PixPtr rgb = readRgb(path);
            const TextLineFinder::Found found = TextLineFinder().findWithDividers(rgb.get());
            for (const TextBox& mark : found.marks) {
                ADD_FAILURE() << "a mark at " << mark.left << "," << mark.top << " in type of "
                              << pixels << " pixels at quality " << quality;
            }
        }
    }
}

// Names joined by underscores, as code and terminals show them: in large
// type the underscore's cell is wider than the gap between letters, and it
// lies below them, yet each name is one line, read as one word, and not a
// line for each of its parts.
TEST(TextLineFinderTest, FindsWordsJoinedByUnderscoresAsOneLine) {
    TempDir dir;
    const test::Screenshot::Rgb ink{20, 20, 20};
    const test::Screenshot::Rgb page{255, 255, 255};
    for (const std::string text : {"tax_rate", "writes_header_row", "tests/export_test"}) {
        for (int pixels : {12, 20, 28, 36}) {
            const std::string path = dir.file("name-" + std::to_string(pixels) + ".png");
            test::writePanelsPng(path, 20 * pixels, 3 * pixels, page,
                                 {Panel{pixels,
                                        pixels / 2,
                                        18 * pixels,
                                        2 * pixels,
                                        page,
                                        ink,
                                        {},
                                        text,
                                        pixels,
                                        0,
                                        true}});
            const PixPtr rgb = readRgb(path);
            EXPECT_EQ(TextLineFinder().find(rgb.get()).size(), 1U)
                << text << " in type of " << pixels << " pixels";
        }
    }
}

}  // namespace
}  // namespace quillark
