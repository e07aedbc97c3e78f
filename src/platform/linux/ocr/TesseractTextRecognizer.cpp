#include "platform/linux/ocr/TesseractTextRecognizer.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/LineInk.h"
#include "platform/linux/ocr/LineSheet.h"
#include "platform/linux/ocr/OpenMpOneThread.h"
#include "platform/linux/ocr/TextLineFinder.h"
#include "platform/linux/ocr/WholePageReader.h"

namespace quillark {

namespace {

// Clipboard pictures often have a transparent background; flatten onto white
// first, so that dark type on transparency stays dark on light.
PixPtr decodeImage(std::string_view encoded) {
    PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(encoded.data()), encoded.size()));
    if (!pix) {
        throw std::runtime_error("Can't read the image");
    }
    if (pixGetSpp(pix.get()) == 4) {
        PixPtr flat(pixRemoveAlpha(pix.get()));
        if (flat) {
            pix = std::move(flat);
        }
    }
    PixPtr rgb(pixConvertTo32(pix.get()));
    if (!rgb) {
        throw std::runtime_error("Can't read the image's colours");
    }
    return rgb;
}

PixPtr boundedSize(PixPtr pix) {
    const double pixels = double(pixGetWidth(pix.get())) * double(pixGetHeight(pix.get()));
    if (pixels <= WholePageReader::maxPixels) {
        return pix;
    }
    const auto factor = static_cast<l_float32>(std::sqrt(WholePageReader::maxPixels / pixels));
    PixPtr scaled(pixScale(pix.get(), factor, factor));
    if (!scaled) {
        throw std::runtime_error("Can't scale the image down");
    }
    return scaled;
}

// Room kept around a line's strokes when it is cut out.
int paddingFor(const TextBox& box) {
    return std::max(2, box.height() / 5);
}

struct ReadLine {
    TextBox box;
    std::string text;
};

// The lines in reading order: rows top to bottom, the parts of a row (table
// cells, words far apart) left to right and joined by a space.
std::string joined(std::vector<ReadLine> lines) {
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const TextBox& first = lines[start].box;
        std::size_t end = start + 1;
        while (end < lines.size()) {
            const TextBox& box = lines[end].box;
            const int middle = (box.top + box.bottom) / 2;
            if (middle < first.top || middle >= first.bottom) {
                break;
            }
            ++end;
        }
        std::sort(lines.begin() + static_cast<std::ptrdiff_t>(start),
                  lines.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const ReadLine& a, const ReadLine& b) { return a.box.left < b.box.left; });
        std::string row;
        for (std::size_t i = start; i < end; ++i) {
            if (!lines[i].text.empty()) {
                row += row.empty() ? lines[i].text : " " + lines[i].text;
            }
        }
        if (!row.empty()) {
            out += out.empty() ? row : "\n" + row;
        }
        start = end;
    }
    return out;
}

std::vector<ReadLine> readCutLines(tesseract::TessBaseAPI& api, Pix* rgb) {
    const LineInk ink;
    LineSheet sheet;
    std::vector<ReadLine> lines;
    const TextLineFinder::Found found = TextLineFinder().findWithDividers(rgb);
    for (const TextBox& box : found.lines) {
        if (PixPtr line = ink.cut(rgb, box, paddingFor(box), found.dividers)) {
            sheet.add(line.get());
            lines.push_back({box, {}});
        }
    }
    if (sheet.empty()) {
        return {};
    }
    const std::vector<std::string> texts = sheet.read(api);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].text = texts[i];
    }
    return lines;
}

std::string lowerCase(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

// How often each word of `text` occurs, split at spaces and line feeds,
// letters in lower case.
std::map<std::string, int> wordCounts(const std::string& text) {
    std::map<std::string, int> counts;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        ++counts[lowerCase(word)];
    }
    return counts;
}

// The words of `line` that `unmatched` does not hold, in their order and
// joined by spaces. Each word it does hold is matched once: a word shown
// twice but read once already is added once more.
std::string newWords(const std::string& line, std::map<std::string, int>& unmatched) {
    std::string added;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const auto found = unmatched.find(lowerCase(word));
        if (found != unmatched.end() && found->second > 0) {
            --found->second;
        } else {
            added += added.empty() ? word : " " + word;
        }
    }
    return added;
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

std::string TesseractTextRecognizer::recognizeImage(std::string_view encodedImage) {
    std::lock_guard lock(mutex_);
    const OpenMpOneThread oneThread;
    const PixPtr rgb = boundedSize(decodeImage(encodedImage));
    tesseract::TessBaseAPI& api = engine();
    // Screenshots put type on every kind of background: bars, buttons,
    // gradients, table cells. Find the lines first, cut each out as dark type
    // on white at a size the engine reads well, and read them all at once.
    std::string text = joined(readCutLines(api, rgb.get()));
    // The engine's own reading of the whole picture still reads some lines
    // better (text set close, small digits): add the words it reads that the
    // cut lines lack, each line's in its order, and nothing read twice.
    std::map<std::string, int> unmatched = wordCounts(text);
    for (const std::string& line : WholePageReader().read(api, rgb.get())) {
        const std::string added = newWords(line, unmatched);
        if (!added.empty()) {
            text += text.empty() ? added : "\n" + added;
        }
    }
    return text;
}

}  // namespace quillark
