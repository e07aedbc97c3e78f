#include "platform/linux/ocr/WholePageReader.h"

#include "platform/linux/ocr/RecognizedLine.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace quillark {

namespace {

using Line = RecognizedLine;

bool overlap(const TextBox& a, const TextBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A line read at least this surely is kept as it is; a less sure one may be
// replaced by what the adaptive pass reads in the same place.
constexpr float kSureConfidence = 80.0F;
// Room around a sure line when it is painted over, so that no stroke of it is
// left for the adaptive pass to read again.
constexpr int kMaskPadding = 3;

// Tesseract's two ways of turning the picture into black and white: one
// threshold for the whole picture, which reads plain pages best, and Otsu's
// threshold per tile, which also reads light type on a gradient or a coloured
// banner but loses parts of some plain pages.
enum class Threshold { global, adaptive };

std::vector<Line> readLines(tesseract::TessBaseAPI& api, Pix* pix, Threshold threshold) {
    api.SetVariable("thresholding_method", threshold == Threshold::adaptive ? "1" : "0");
    return recognizeLines(api, pix);
}

// The lines of `pix` read at twice its size, in the picture's own coordinates:
// what is left for the second pass is often small interface type, which the
// engine reads far better larger. A picture that would grow past the size
// limit is read as it is.
std::vector<Line> readEnlarged(tesseract::TessBaseAPI& api, Pix* pix, Threshold threshold) {
    constexpr int kFactor = 2;
    const double pixels = double(pixGetWidth(pix)) * double(pixGetHeight(pix));
    if (pixels * kFactor * kFactor > WholePageReader::maxPixels) {
        return readLines(api, pix, threshold);
    }
    PixPtr larger(pixScale(pix, kFactor, kFactor));
    if (!larger) {
        throw std::runtime_error("Can't scale the image up");
    }
    std::vector<Line> lines = readLines(api, larger.get(), threshold);
    for (Line& line : lines) {
        line.box.left /= kFactor;
        line.box.top /= kFactor;
        line.box.right /= kFactor;
        line.box.bottom /= kFactor;
    }
    return lines;
}

// A copy of the picture with the sure lines painted over in the colour just
// outside each of them, so that the second pass spends its time on the rest.
PixPtr withoutSureLines(Pix* pix, const std::vector<Line>& lines) {
    PixPtr masked(pixCopy(nullptr, pix));
    if (!masked) {
        throw std::runtime_error("Can't copy the image");
    }
    const int width = static_cast<int>(pixGetWidth(pix));
    const int height = static_cast<int>(pixGetHeight(pix));
    for (const Line& line : lines) {
        if (line.confidence < kSureConfidence) {
            continue;
        }
        const int left = std::max(0, line.box.left - kMaskPadding);
        const int top = std::max(0, line.box.top - kMaskPadding);
        const int right = std::min(width, line.box.right + kMaskPadding);
        const int bottom = std::min(height, line.box.bottom + kMaskPadding);
        l_uint32 background = 0;
        pixGetPixel(pix, std::max(0, left - 1), std::max(0, top - 1), &background);
        Box* box = boxCreate(left, top, right - left, bottom - top);
        pixSetInRectArbitrary(masked.get(), box, background);
        boxDestroy(&box);
    }
    return masked;
}

struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where the strokes of type are left in the picture: pixels whose brightness
// differs sharply from the next one's, in rows that hold a few of them. A flat
// fill, a smooth gradient or a painted-over line has none. Nothing when the
// whole picture is read.
std::optional<Area> unreadArea(Pix* pix) {
    constexpr int kStrokeContrast = 48;
    constexpr int kStrokesPerRow = 3;
    constexpr int kMargin = 8;
    PixPtr gray(pixGetDepth(pix) == 32 ? pixConvertRGBToLuminance(pix) : pixConvertTo8(pix, 0));
    if (!gray) {
        throw std::runtime_error("Can't read the image's brightness");
    }
    const int width = static_cast<int>(pixGetWidth(gray.get()));
    const int height = static_cast<int>(pixGetHeight(gray.get()));
    const int wordsPerLine = static_cast<int>(pixGetWpl(gray.get()));
    const l_uint32* data = pixGetData(gray.get());
    std::optional<Area> area;
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        int strokes = 0;
        int first = width;
        int last = 0;
        for (int x = 0; x + 1 < width; ++x) {
            const int step = int(GET_DATA_BYTE(row, x + 1)) - int(GET_DATA_BYTE(row, x));
            if (std::abs(step) >= kStrokeContrast) {
                ++strokes;
                first = std::min(first, x);
                last = x + 1;
            }
        }
        if (strokes < kStrokesPerRow) {
            continue;
        }
        if (!area) {
            area = Area{first, y, last + 1, y + 1};
        }
        area->left = std::min(area->left, first);
        area->right = std::max(area->right, last + 1);
        area->bottom = y + 1;
    }
    if (area) {
        area->left = std::max(0, area->left - kMargin);
        area->top = std::max(0, area->top - kMargin);
        area->right = std::min(width, area->right + kMargin);
        area->bottom = std::min(height, area->bottom + kMargin);
    }
    return area;
}

// The lines of one area of the picture, in the picture's coordinates.
std::vector<Line> readArea(tesseract::TessBaseAPI& api, Pix* pix, const Area& area,
                           Threshold threshold) {
    Box* box = boxCreate(area.left, area.top, area.right - area.left, area.bottom - area.top);
    PixPtr part(pixClipRectangle(pix, box, nullptr));
    boxDestroy(&box);
    if (!part) {
        throw std::runtime_error("Can't cut out a part of the image");
    }
    std::vector<Line> lines = readEnlarged(api, part.get(), threshold);
    for (Line& line : lines) {
        line.box.left += area.left;
        line.box.right += area.left;
        line.box.top += area.top;
        line.box.bottom += area.top;
    }
    return lines;
}

// The global pass's lines, in its reading order, with what the adaptive pass
// read elsewhere put in by height, and an unsure line replaced where the
// adaptive pass read the same place more surely.
std::vector<Line> merged(std::vector<Line> lines, const std::vector<Line>& adaptive) {
    for (const Line& extra : adaptive) {
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
            return overlap(line.box, extra.box);
        });
        if (same != lines.end()) {
            if (same->confidence < extra.confidence) {
                *same = extra;
            }
            continue;
        }
        const auto below = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
            return line.box.top > extra.box.top;
        });
        lines.insert(below, extra);
    }
    return lines;
}

}  // namespace

std::vector<std::string> WholePageReader::read(tesseract::TessBaseAPI& api, Pix* pix) const {
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetVariable("tessedit_do_invert", "1");
    // Text on an uneven background (a gradient banner, a coloured header above
    // a plain page) is lost by the global threshold; the adaptive pass reads
    // it, but on its own loses text the global pass reads. Run both: the
    // second only over the part of the picture the first did not read surely.
    std::vector<Line> lines = readLines(api, pix, Threshold::global);
    const PixPtr rest = withoutSureLines(pix, lines);
    if (const auto area = unreadArea(rest.get())) {
        lines = merged(std::move(lines), readArea(api, rest.get(), *area, Threshold::adaptive));
    }
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (Line& line : lines) {
        texts.push_back(std::move(line.text));
    }
    return texts;
}

}  // namespace quillark
