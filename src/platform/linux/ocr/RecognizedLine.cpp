#include "platform/linux/ocr/RecognizedLine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <stdexcept>

namespace quillark {

namespace {

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TextPtr = std::unique_ptr<char[], TextDeleter>;

std::string trimmed(const char* text) {
    std::string line(text);
    const auto last = line.find_last_not_of(" \t\r\n");
    line.erase(last == std::string::npos ? 0 : last + 1);
    return line;
}

}  // namespace

std::vector<RecognizedLine> recognizeLines(tesseract::TessBaseAPI& api, Pix* pix) {
    api.SetImage(pix);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw std::runtime_error("Text recognition failed");
    }
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            TextPtr text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) {
                continue;
            }
            RecognizedLine line;
            line.text = trimmed(text.get());
            if (line.text.empty() ||
                !it->BoundingBox(tesseract::RIL_TEXTLINE, &line.box.left, &line.box.top,
                                 &line.box.right, &line.box.bottom)) {
                continue;
            }
            line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
            lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

}  // namespace quillark
