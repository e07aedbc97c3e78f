#include "platform/linux/TesseractTextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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
    api.SetImage(pix.get());
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw std::runtime_error("Text recognition failed");
    }
    std::vector<std::string> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            TextPtr text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text) {
                std::string line = trimLine(text.get());
                if (!line.empty()) {
                    lines.push_back(std::move(line));
                }
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            joined += '\n';
        }
        joined += lines[i];
    }
    return joined;
}

}  // namespace quillark
