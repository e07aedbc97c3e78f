#include "platform/linux/TesseractTextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillark {

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TextPtr = std::unique_ptr<char[], TextDeleter>;

// Clipboard pictures often have a transparent background; Tesseract reads the
// colour channels only, which turns dark text on transparency into dark on
// dark. Flatten onto white first.
PixPtr readImage(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error("The image file can't be opened: " +
                                 std::string(std::strerror(errno)));
    }
    PixPtr pix(pixReadStream(file, 0));
    std::fclose(file);
    if (!pix) {
        throw std::runtime_error("Can't read the image");
    }
    if (pixGetSpp(pix.get()) == 4) {
        PixPtr flat(pixRemoveAlpha(pix.get()));
        if (flat) {
            return flat;
        }
    }
    return pix;
}

// Recognition time grows with the picture's area (a 6000 x 6000 picture of
// noise took over eight minutes, a 2000 x 2000 one most of a minute on a busy
// machine); larger pictures are scaled down to this many pixels first. A
// screenshot of a 3840 x 2160 screen keeps its full size: scaled down, its
// text would be too small to read.
constexpr double kMaxRecognitionPixels = 3840.0 * 2160.0;

PixPtr boundedSize(PixPtr pix) {
    const double pixels = double(pixGetWidth(pix.get())) * double(pixGetHeight(pix.get()));
    if (pixels <= kMaxRecognitionPixels) {
        return pix;
    }
    const auto factor = static_cast<l_float32>(std::sqrt(kMaxRecognitionPixels / pixels));
    PixPtr scaled(pixScale(pix.get(), factor, factor));
    if (!scaled) {
        throw std::runtime_error("Can't scale the image down");
    }
    return scaled;
}

std::string trimLine(const char* text) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r' ||
                             line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

// One line of recognised text, where it stands in the picture, and how sure
// the engine is of it (0 to 100).
struct Line {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    float confidence = 0;

    bool overlaps(const Line& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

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
    api.SetImage(pix);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw std::runtime_error("Text recognition failed");
    }
    std::vector<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            TextPtr text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) {
                continue;
            }
            Line line;
            line.text = trimLine(text.get());
            if (line.text.empty()) {
                continue;
            }
            it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                            &line.bottom);
            line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
            lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

// The lines of `pix` read at twice its size, in the picture's own coordinates:
// what is left for the second pass is often small interface type, which the
// engine reads far better larger. A picture that would grow past the size
// limit is read as it is.
std::vector<Line> readEnlarged(tesseract::TessBaseAPI& api, Pix* pix, Threshold threshold) {
    constexpr int kFactor = 2;
    const double pixels = double(pixGetWidth(pix)) * double(pixGetHeight(pix));
    if (pixels * kFactor * kFactor > kMaxRecognitionPixels) {
        return readLines(api, pix, threshold);
    }
    PixPtr larger(pixScale(pix, kFactor, kFactor));
    if (!larger) {
        throw std::runtime_error("Can't scale the image up");
    }
    std::vector<Line> lines = readLines(api, larger.get(), threshold);
    for (Line& line : lines) {
        line.left /= kFactor;
        line.top /= kFactor;
        line.right /= kFactor;
        line.bottom /= kFactor;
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
        const int left = std::max(0, line.left - kMaskPadding);
        const int top = std::max(0, line.top - kMaskPadding);
        const int right = std::min(width, line.right + kMaskPadding);
        const int bottom = std::min(height, line.bottom + kMaskPadding);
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
        line.left += area.left;
        line.right += area.left;
        line.top += area.top;
        line.bottom += area.top;
    }
    return lines;
}

// The global pass's lines, in its reading order, with what the adaptive pass
// read elsewhere put in by height, and an unsure line replaced where the
// adaptive pass read the same place more surely.
std::vector<Line> merged(std::vector<Line> lines, const std::vector<Line>& adaptive) {
    for (const Line& extra : adaptive) {
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&](const Line& line) { return line.overlaps(extra); });
        if (same != lines.end()) {
            if (same->confidence < extra.confidence) {
                *same = extra;
            }
            continue;
        }
        const auto below = std::find_if(lines.begin(), lines.end(),
                                        [&](const Line& line) { return line.top > extra.top; });
        lines.insert(below, extra);
    }
    return lines;
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer() = default;

TesseractTextRecognizer::~TesseractTextRecognizer() {
    if (engine_) {
        engine_->End();
    }
}

tesseract::TessBaseAPI& TesseractTextRecognizer::engine() {
    if (engine_) {
        return *engine_;
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        throw TextRecognitionUnavailable(
            "the English language data of Tesseract could not be loaded");
    }
    // Tesseract's diagnostics ("Estimating resolution as ...") would otherwise
    // land in the application's log for every picture.
    api->SetVariable("debug_file", "/dev/null");
    engine_ = std::move(api);
    return *engine_;
}

std::string TesseractTextRecognizer::recognizeText(const std::string& imagePath) {
    std::lock_guard lock(mutex_);
    PixPtr pix = boundedSize(readImage(imagePath));
    tesseract::TessBaseAPI& api = engine();
    // Text on an uneven background (a gradient banner, a coloured header above
    // a plain page) is lost by the global threshold; the adaptive pass reads
    // it, but on its own loses text the global pass reads. Run both: the
    // second only over the part of the picture the first did not read surely.
    std::vector<Line> lines = readLines(api, pix.get(), Threshold::global);
    const PixPtr rest = withoutSureLines(pix.get(), lines);
    if (const auto area = unreadArea(rest.get())) {
        lines = merged(std::move(lines), readArea(api, rest.get(), *area, Threshold::adaptive));
    }
    std::string joined;
    for (const Line& line : lines) {
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += line.text;
    }
    return joined;
}

}  // namespace quillark
