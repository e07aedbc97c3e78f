#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RgbPicture.h"
#include "platform/TextImage.h"
#include "platform/linux/ocr/TesseractTextRecognizer.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::TempDir;
using test::writeTextPng;

// What the index helper hands the recognizer: the bytes of the picture's
// file (none for a missing file).
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string lowerCase(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

TesseractTextRecognizer& recognizer() {
    static TesseractTextRecognizer instance;
    return instance;
}

TEST(TesseractTextRecognizerTest, ReadsLinesJoinedByLineFeeds) {
    TempDir dir;
    TesseractTextRecognizer recognizer;
    const std::string twoLines = dir.file("two.png");
    writeTextPng(twoLines, {"Invoice 4821 total due", "support@example.com"});
    EXPECT_EQ(recognizer.recognizeImage(fileBytes(twoLines)),
              "Invoice 4821 total due\nsupport@example.com");

    // Dark text on a transparent background, as pictures copied from many
    // applications are, must not turn into dark on dark.
    const std::string transparent = dir.file("transparent.png");
    writeTextPng(transparent, {"Quarterly report"}, 600, 120, true);
    EXPECT_EQ(recognizer.recognizeImage(fileBytes(transparent)), "Quarterly report");

    const std::string blank = dir.file("blank.png");
    writeTextPng(blank, {}, 400, 200);
    EXPECT_EQ(recognizer.recognizeImage(fileBytes(blank)), "");
}

// Interface parts as screenshots show them: white type on a coloured button,
// light type on a dark bar, and words in a table whose rules sit close to them.
TEST(TesseractTextRecognizerTest, ReadsTypeOnButtonsBarsAndInTables) {
    TempDir dir;
    const std::string path = dir.file("parts.png");
    std::vector<test::Panel> parts = {
        {20, 14, 210, 34, {37, 99, 235}, {255, 255, 255}, {}, "Export quarterly report", 14, 9},
        {0, 60, 640, 30, {24, 24, 27}, {161, 161, 170}, {}, "Notifications and privacy", 12, 8},
    };
    const char* cells[2][3] = {{"Region", "Revenue", "Manager"}, {"Europe", "1,240,500", "Helga"}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            parts.push_back({20 + column * 100,
                             110 + row * 22,
                             101,
                             23,
                             {255, 255, 255},
                             {31, 41, 55},
                             test::Screenshot::Rgb{156, 163, 175},
                             cells[row][column],
                             13,
                             4});
        }
    }
    test::writePanelsPng(path, 640, 180, {243, 244, 246}, parts);
    std::istringstream read(recognizer().recognizeImage(fileBytes(path)));
    std::set<std::string> words;
    for (std::string word; read >> word;) {
        words.insert(word);
    }
    for (const char* expected : {"Export", "quarterly", "report", "Notifications", "and", "privacy",
                                 "Region", "Revenue", "Manager", "Europe", "1,240,500", "Helga"}) {
        EXPECT_EQ(words.count(expected), 1U) << expected;
    }
}

// A toolbar: icons drawn as symbols between labelled buttons. The engine
// reads these symbols as signs and unsure letters; none of them may reach
// the index, where a search for the letters would find the picture. (Some
// icons read as one sure letter, as a warning triangle reads "A"; those
// stay.) A recognizer of its own: what the engine learnt from earlier
// pictures sways how sure it is of a symbol.
TEST(TesseractTextRecognizerTest, ReadsNoIconsAsWords) {
    TesseractTextRecognizer fresh;
    TempDir dir;
    const std::string path = dir.file("toolbar.png");
    std::vector<test::Panel> parts;
    const char* items[] = {"\u2630", "Open", "\u270E", "\u2699", "Save", "Print", "\u2605"};
    int x = 8;
    for (const char* item : items) {
        const bool icon = static_cast<unsigned char>(item[0]) >= 0x80;
        const int width = icon ? 26 : 56;
        parts.push_back({x, 6, width, 26, {243, 244, 246}, {55, 65, 81}, {}, item, 16, 5});
        x += width + 6;
    }
    test::writePanelsPng(path, x + 8, 38, {255, 255, 255}, parts);
    std::istringstream read(fresh.recognizeImage(fileBytes(path)));
    std::vector<std::string> words;
    for (std::string word; read >> word;) {
        words.push_back(word);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Open", "Save", "Print"}));
}

// A calendar's small coloured labels, two to a day set close one under the
// other, white type on each, saved as JPEG: the fringes JPEG leaves around
// each label must not cost its word, at any quality screenshots are shared at.
TEST(TesseractTextRecognizerTest, ReadsWhiteTypeOnSmallColouredLabelsInJpeg) {
    const test::Screenshot::Rgb colours[] = {
        {37, 99, 235}, {220, 38, 38}, {22, 163, 74}, {147, 51, 234}, {234, 88, 12}};
    const char* labels[2][5] = {{"Meeting", "Doctor", "Review", "Invoice", "Holiday"},
                                {"Budget", "Lunch", "Report", "Training", "Dinner"}};
    std::vector<test::Panel> chips;
    for (int row = 0; row < 2; ++row) {
        for (int day = 0; day < 5; ++day) {
            chips.push_back({16 + day * 112,
                             12 + row * 22,
                             104,
                             18,
                             colours[(day + row) % 5],
                             {255, 255, 255},
                             {},
                             labels[row][day],
                             11,
                             3});
        }
    }
    TempDir dir;
    for (int quality : {60, 70, 80, 90}) {
        const std::string path = dir.file("calendar-" + std::to_string(quality) + ".jpg");
        test::writePanelsJpeg(path, 590, 64, {255, 255, 255}, chips, quality);
        TesseractTextRecognizer fresh;
        const std::string text = fresh.recognizeImage(fileBytes(path));
        std::istringstream read(text);
        std::set<std::string> words;
        for (std::string word; read >> word;) {
            words.insert(word);
        }
        for (const auto& row : labels) {
            for (const char* label : row) {
                EXPECT_EQ(words.count(label), 1U)
                    << label << " at quality " << quality << " in " << text;
            }
        }
    }
}

// A large white title on a header whose colour runs from light to dark
// across it: the title's white is the commonest colour of the line, yet the
// gradient stays its background from end to end, and the title is read whole.
TEST(TesseractTextRecognizerTest, ReadsALargeTitleOnAGradientHeaderWhole) {
    TempDir dir;
    for (int pixels : {20, 28, 32, 36}) {
        const std::string path = dir.file("title-" + std::to_string(pixels) + ".png");
        test::Screenshot banner;
        banner.header = test::Screenshot::Header::horizontalGradient;
        banner.textPixels = pixels;
        banner.headerLines = {"Quarterly Revenue Dashboard"};
        banner.bodyLines = {"Orders shipped this week"};
        test::writeScreenshot(path, banner);
        EXPECT_EQ(recognizer().recognizeImage(fileBytes(path)),
                  "Quarterly Revenue Dashboard\nOrders shipped this week")
            << "at " << pixels << " pixels";
    }
}

// An office window's status bar: fields drawn edge to edge, each word a pixel
// from the thin divider before it. Each field's word is read whole and on
// its own, not run together with the next one nor missing the letters beside
// a divider, as PNG and as the JPEG it is often shared as. Dividers are drawn
// as a dark line of one pixel, or (as a word processor draws them) as a light
// stripe of two pixels that also runs along the bar, with the letters at both
// ends of a word touching it.
TEST(TesseractTextRecognizerTest, ReadsEachFieldOfAStatusBarOnItsOwn) {
    const test::Screenshot::Rgb ink{46, 52, 54};
    const test::Screenshot::Rgb white{255, 255, 255};
    struct Dividers {
        const char* name;
        test::Screenshot::Rgb colour;
        int width;
        bool alongTheBar;
        int fieldHeight;
        int inset;
        std::vector<std::pair<std::string, int>> fields;  // word, field width
    };
    const std::vector<Dividers> styles = {
        {"line",
         {160, 156, 150},
         1,
         false,
         18,
         2,
         {{"Insert", 39}, {"default", 46}, {"C-US", 34}, {"24", 17}, {"pt", 15}}},
        {"stripe",
         {205, 199, 194},
         2,
         true,
         17,
         0,
         {{"Insert", 35}, {"default", 42}, {"Latin", 30}, {"24", 14}, {"pt", 13}}},
    };
    for (const Dividers& style : styles) {
        std::vector<test::Panel> panels = {
            {0, 0, 300, 60, white, ink, {}, "Minutes of the garden club", 12, 10},
            {0, 30, 300, 30, white, ink, {}, "Present: Ingrid and Tomas", 12, 10}};
        if (style.alongTheBar) {
            panels.push_back({0, 62, 300, 21, style.colour, ink, {}, "", 12, 0});
        }
        int x = 10;
        for (const auto& [word, width] : style.fields) {
            if (x > 10) {
                panels.push_back({x, 64, style.width, 18, style.colour, ink, {}, "", 12, 0});
                x += style.width;
            }
            panels.push_back(
                {x, 64, width, style.fieldHeight, {246, 245, 244}, ink, {}, word, 12, style.inset});
            x += width;
        }
        TempDir dir;
        for (int quality : {0, 75, 90}) {
            const std::string path =
                dir.file("bar-" + std::to_string(quality) + (quality == 0 ? ".png" : ".jpg"));
            if (quality == 0) {
                test::writePanelsPng(path, 300, 86, {222, 220, 216}, panels);
            } else {
                test::writePanelsJpeg(path, 300, 86, {222, 220, 216}, panels, quality);
            }
            TesseractTextRecognizer fresh;
            const std::string text = fresh.recognizeImage(fileBytes(path));
            std::istringstream read(text);
            std::set<std::string> words;
            for (std::string word; read >> word;) {
                words.insert(lowerCase(word));  // as the index finds them
            }
            for (const auto& [word, width] : style.fields) {
                EXPECT_EQ(words.count(lowerCase(word)), 1U)
                    << word << " with the " << style.name << " dividers at quality " << quality
                    << " in\n"
                    << text;
            }
        }
    }
}

// A word processor's ruler: numbers with rows of small dots and short ticks
// between them, above a page of prose. The numbers are read, and neither the
// dots nor the ticks as letters. At two scales, as screens show it.
TEST(TesseractTextRecognizerTest, ReadsARulersNumbersAndNotItsTicks) {
    const test::Screenshot::Rgb strip{222, 221, 218};
    const test::Screenshot::Rgb ink{46, 52, 54};
    const std::vector<std::string> prose = {"Please help us set the margins of this page",
                                            "before the minutes of the garden club meeting",
                                            "are printed and handed out to every member"};
    for (int scale : {1, 2}) {
        std::vector<test::Panel> panels = {
            {0, 4 * scale, 480 * scale, 22 * scale, strip, ink, {}, "", 11, 0}};
        const int inch = 88 * scale;
        std::vector<std::string> expected;
        for (int number = 1; number <= 4; ++number) {
            panels.push_back({number * inch - 4 * scale,
                              8 * scale,
                              9 * scale,
                              14 * scale,
                              strip,
                              ink,
                              {},
                              std::to_string(number),
                              10 * scale,
                              0});
            expected.push_back(std::to_string(number));
        }
        for (std::size_t line = 0; line < prose.size(); ++line) {
            panels.push_back({10 * scale,
                              (40 + 22 * static_cast<int>(line)) * scale,
                              460 * scale,
                              22 * scale,
                              {255, 255, 255},
                              ink,
                              {},
                              prose[line],
                              13 * scale,
                              4});
            std::istringstream words(prose[line]);
            for (std::string word; words >> word;) {
                expected.push_back(word);
            }
        }
        TempDir dir;
        const std::string path = dir.file("ruler.png");
        test::writePanelsPng(path, 480 * scale, 110 * scale, {255, 255, 255}, panels);
        const PixPtr rgb = test::readRgb(path);
        const auto paint = [&](int x, int y, int width, int height) {
            for (int dy = 0; dy < height; ++dy) {
                for (int dx = 0; dx < width; ++dx) {
                    pixSetRGBPixel(rgb.get(), x + dx, y + dy, 90, 90, 90);
                }
            }
        };
        // A dot every eighth of an inch and a tick every half, but where a
        // number stands.
        for (int eighth = 1; eighth < 8 * 5; ++eighth) {
            const int x = eighth * inch / 8;
            if (eighth % 8 == 0) {
                continue;
            }
            if (eighth % 4 == 0) {
                paint(x, 12 * scale, scale, 6 * scale);
            } else {
                paint(x, 14 * scale, scale, 2 * scale);
            }
        }
        pixWrite(path.c_str(), rgb.get(), IFF_PNG);
        TesseractTextRecognizer fresh;
        const std::string text = fresh.recognizeImage(fileBytes(path));
        std::istringstream read(text);
        std::vector<std::string> words;
        for (std::string word; read >> word;) {
            words.push_back(word);
        }
        std::sort(words.begin(), words.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(words, expected) << "at scale " << scale << " in\n" << text;
    }
}

// What the engine read before must not sway what it reads now: a picture is
// read the same by a fresh recognizer as after other pictures, among them one
// whose coloured header sends the engine over the picture a second time with
// other settings.
TEST(TesseractTextRecognizerTest, ReadsAPictureTheSameWhateverWasReadBefore) {
    TempDir dir;
    const std::string header = dir.file("header.png");
    test::Screenshot banner;
    banner.header = test::Screenshot::Header::horizontalGradient;
    banner.headerLines = {"Spring sale ends Sunday"};
    banner.bodyLines = {"Free delivery on orders over 40 euros"};
    test::writeScreenshot(header, banner);
    std::vector<test::Panel> toolbar;
    int x = 6;
    for (const char* item : {"\u2630", "Open", "\u270E", "Save", "\u2699", "24 pt", "\u2605"}) {
        const bool icon = static_cast<unsigned char>(item[0]) >= 0x80;
        const int width = icon ? 22 : 44;
        toolbar.push_back({x, 4, width, 20, {243, 244, 246}, {55, 65, 81}, {}, item, 11, 4});
        x += width + 4;
    }
    const std::string png = dir.file("toolbar.png");
    const std::string jpeg = dir.file("toolbar.jpg");
    test::writePanelsPng(png, x + 6, 28, {255, 255, 255}, toolbar);
    test::writePanelsJpeg(jpeg, x + 6, 28, {255, 255, 255}, toolbar, 60);
    for (const std::string& path : {png, jpeg}) {
        TesseractTextRecognizer fresh;
        const std::string first = fresh.recognizeImage(fileBytes(path));
        fresh.recognizeImage(fileBytes(header));
        EXPECT_EQ(fresh.recognizeImage(fileBytes(path)), first) << path;
    }
}

// A flat speck on the picture's last row (the end of a frame, a grain of
// film) leads the engine's layout analysis to ask Leptonica about an empty
// box, which Leptonica reports; the picture is still read, and nothing
// reaches the log.
TEST(TesseractTextRecognizerTest, ReadsPicturesWithSpecksAtTheEdgeWithoutMessages) {
    TempDir dir;
    const std::string path = dir.file("speck.png");
    test::writePanelsPng(
        path, 400, 100, {255, 255, 255},
        {{20, 24, 300, 30, {255, 255, 255}, {0, 0, 0}, {}, "Invoice total due", 20, 4},
         {100, 99, 9, 1, {0, 0, 0}, {0, 0, 0}, {}, "", 13, 0}});
    testing::internal::CaptureStderr();
    const std::string text = recognizer().recognizeImage(fileBytes(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(text, "Invoice total due");
}

// Tabs drawn edge to edge, the frame line between them read as a bar that
// joins their words ("Widget|Color"): each word is found on its own.
TEST(TesseractTextRecognizerTest, ReadsWordsABarStandsBetweenApart) {
    TempDir dir;
    const std::string path = dir.file("tabs.png");
    test::writePanelsPng(
        path, 420, 40, {255, 255, 255},
        {{8, 6, 400, 28, {255, 255, 255}, {0, 0, 0}, {}, "Widget|Color|Icon", 20, 2}});
    std::istringstream read(recognizer().recognizeImage(fileBytes(path)));
    std::vector<std::string> words;
    for (std::string word; read >> word;) {
        words.push_back(word);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Widget", "Color", "Icon"}));
}

// A spreadsheet's selected cell is framed twice, and the first letter of
// its word touches the inner frame: the letter stays, although the frame
// runs out of the line and is left out of it. A real window, whose formula
// bar shows the selected cell's word too, as PNG and as JPEG.
TEST(TesseractTextRecognizerTest, ReadsTheWordOfASelectedCell) {
    for (const char* name : {"window-order-sheet-1x.png", "window-order-sheet-1x.jpg"}) {
        const std::string path = std::string(QUILLARK_OCR_SCREENS) + "/" + name;
        TesseractTextRecognizer fresh;
        const std::string text = fresh.recognizeImage(fileBytes(path));
        std::istringstream read(text);
        int found = 0;
        for (std::string word; read >> word;) {
            found += word == "Order" ? 1 : 0;
        }
        EXPECT_EQ(found, 2) << name << ": " << text;
    }
}

TEST(TesseractTextRecognizerTest, UnreadableImagesFailForThatImageOnly) {
    TempDir dir;
    TesseractTextRecognizer recognizer;
    const std::string notImage = dir.file("note.png");
    std::ofstream(notImage) << "this is not a picture";
    for (const std::string& path : {notImage, dir.file("missing.png")}) {
        try {
            recognizer.recognizeImage(fileBytes(path));
            ADD_FAILURE() << "no error for " << path;
        } catch (const TextRecognitionUnavailable& e) {
            ADD_FAILURE() << "an unreadable file is not a missing engine: " << e.what();
        } catch (const std::runtime_error&) {
        }
    }
    // The engine still works afterwards.
    const std::string good = dir.file("good.png");
    writeTextPng(good, {"Still working"}, 500, 120);
    EXPECT_EQ(recognizer.recognizeImage(fileBytes(good)), "Still working");
}

TEST(TesseractTextRecognizerTest, MissingLanguageDataMeansUnavailable) {
    TempDir dir;
    const std::string image = dir.file("text.png");
    writeTextPng(image, {"Hello"}, 400, 120);
    const char* previous = std::getenv("TESSDATA_PREFIX");
    const std::string saved = previous ? previous : "";
    ::setenv("TESSDATA_PREFIX", dir.path().c_str(), 1);
    TesseractTextRecognizer recognizer;
    EXPECT_THROW(recognizer.recognizeImage(fileBytes(image)), TextRecognitionUnavailable);
    try {
        recognizer.recognizeImage(fileBytes(image));
    } catch (const TextRecognitionUnavailable& e) {
        EXPECT_TRUE(TextRecognitionUnavailable::isUnavailableMessage(e.what())) << e.what();
    }
    if (previous) {
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
    // With the data back, the same recognizer tries again and works.
    EXPECT_EQ(recognizer.recognizeImage(fileBytes(image)), "Hello");
}

}  // namespace
}  // namespace quillark
