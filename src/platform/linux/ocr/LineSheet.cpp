#include "platform/linux/ocr/LineSheet.h"

#include "platform/linux/ocr/RecognizedLine.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quillark {

namespace {

// The engine reads type best when a line is about this many pixels high;
// small interface type is enlarged to it.
constexpr int kReadingHeight = 24;
constexpr int kMaxEnlargement = 4;
// White space around and between the lines on the sheet.
constexpr int kMargin = 16;
// A pixel darker than this is type.
constexpr int kInked = 160;

}  // namespace

void LineSheet::add(Pix* cut) {
    const int width = static_cast<int>(pixGetWidth(cut));
    const int height = static_cast<int>(pixGetHeight(cut));
    // Rows holding type, as bands separated by empty rows. A band much lower
    // than the tallest (an underscore or accent set apart by a row) belongs to
    // the band next to it.
    std::vector<std::pair<int, int>> bands;
    const int wpl = static_cast<int>(pixGetWpl(cut));
    const l_uint32* data = pixGetData(cut);
    int start = -1;
    for (int y = 0; y <= height; ++y) {
        bool inked = false;
        if (y < height) {
            const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
            for (int x = 0; x < width && !inked; ++x) {
                inked = GET_DATA_BYTE(row, x) < kInked;
            }
        }
        if (inked && start < 0) {
            start = y;
        } else if (!inked && start >= 0) {
            bands.emplace_back(start, y);
            start = -1;
        }
    }
    ++added_;
    if (bands.empty()) {
        return;
    }
    int tallest = 0;
    for (const auto& [top, bottom] : bands) {
        tallest = std::max(tallest, bottom - top);
    }
    std::vector<std::pair<int, int>> lines;
    for (const auto& band : bands) {
        const bool small = 3 * (band.second - band.first) < tallest;
        if (small && !lines.empty()) {
            lines.back().second = band.second;
        } else if (!lines.empty() && 3 * (lines.back().second - lines.back().first) < tallest) {
            lines.back().second = band.second;
        } else {
            lines.push_back(band);
        }
    }
    for (const auto& [top, bottom] : lines) {
        addBand(cut, top, bottom);
    }
}

void LineSheet::addBand(Pix* cut, int top, int bottom) {
    const int height = static_cast<int>(pixGetHeight(cut));
    const int padding = std::max(2, (bottom - top) / 5);
    const int from = std::max(0, top - padding);
    const int to = std::min(height, bottom + padding);
    Box* area = boxCreate(0, from, static_cast<int>(pixGetWidth(cut)), to - from);
    PixPtr line(pixClipRectangle(cut, area, nullptr));
    boxDestroy(&area);
    if (!line) {
        throw std::runtime_error("Can't cut out a line of the image");
    }
    const double factor = std::clamp(double(kReadingHeight) / std::max(1, bottom - top), 1.0,
                                     double(kMaxEnlargement));
    if (factor > 1.0) {
        const auto f = static_cast<l_float32>(factor);
        PixPtr larger(pixScale(line.get(), f, f));
        if (!larger) {
            throw std::runtime_error("Can't enlarge a line of the image");
        }
        line = std::move(larger);
    }
    slots_.push_back({std::move(line), added_ - 1, 0, 0});
}

PixPtr LineSheet::compose() {
    int width = 0;
    int height = kMargin;
    for (Slot& slot : slots_) {
        width = std::max(width, static_cast<int>(pixGetWidth(slot.line.get())));
        slot.top = height;
        height += static_cast<int>(pixGetHeight(slot.line.get()));
        slot.bottom = height;
        height += kMargin;
    }
    PixPtr sheet(pixCreate(width + 2 * kMargin, height, 8));
    if (!sheet) {
        throw std::runtime_error("Can't make the sheet of lines");
    }
    pixSetAll(sheet.get());
    for (const Slot& slot : slots_) {
        Pix* line = slot.line.get();
        pixRasterop(sheet.get(), kMargin, slot.top, static_cast<int>(pixGetWidth(line)),
                    static_cast<int>(pixGetHeight(line)), PIX_SRC, line, 0, 0);
    }
    return sheet;
}

std::vector<std::string> LineSheet::read(tesseract::TessBaseAPI& api) {
    std::vector<std::string> texts(added_);
    if (slots_.empty()) {
        return texts;
    }
    const PixPtr sheet = compose();
    std::vector<std::string> slotTexts(slots_.size());
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    // Every line reaches the engine as dark type on white; reading unsure
    // lines again inverted would only cost time.
    api.SetVariable("tessedit_do_invert", "0");
    // The threshold per tile, set here and not left from whatever the engine
    // read last, so that a picture reads the same whatever was read before
    // it; of the two thresholds it reads more words of the cut lines.
    api.SetVariable("thresholding_method", "1");
    for (const RecognizedLine& line : recognizeLines(api, sheet.get())) {
        if (line.text.empty()) {
            continue;
        }
        // The slot the line's middle falls in, or the nearest one above.
        const int middle = (line.box.top + line.box.bottom) / 2;
        const auto after = std::upper_bound(slots_.begin(), slots_.end(), middle,
                                            [](int y, const Slot& slot) { return y < slot.top; });
        const std::size_t index =
            after == slots_.begin() ? 0 : static_cast<std::size_t>(after - slots_.begin() - 1);
        std::string& slotText = slotTexts[index];
        slotText += slotText.empty() ? line.text : " " + line.text;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        std::string& text = texts[slots_[i].cut];
        if (!slotTexts[i].empty()) {
            text += text.empty() ? slotTexts[i] : "\n" + slotTexts[i];
        }
    }
    return texts;
}

}  // namespace quillark
