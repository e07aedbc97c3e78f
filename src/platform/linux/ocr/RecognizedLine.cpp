#include "platform/linux/ocr/RecognizedLine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quillark {

namespace {

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TextPtr = std::unique_ptr<char[], TextDeleter>;

// The engine's confidence (0 to 100) below which a word must be a number or
// known to its dictionary to be kept.
constexpr float kUnsureWord = 25.0F;
// The dictionary holds every single letter and most pairs of letters, which is
// what an icon tends to read as: shorter words must be read with confidence.
constexpr std::size_t kShortestKnownWord = 3;

std::string trimmed(const char* text) {
    std::string line(text);
    const auto last = line.find_last_not_of(" \t\r\n");
    line.erase(last == std::string::npos ? 0 : last + 1);
    return line;
}

// Whether `word` holds a letter or a digit rather than signs alone. Of
// characters beyond ASCII, those led by 0xC2 (Latin-1 signs such as the
// copyright sign) and 0xE2 (punctuation, currency, arrows, dingbats) count as
// signs, any other as a letter.
bool hasLetterOrDigit(const std::string& word) {
    return std::any_of(word.begin(), word.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0) == 0x80;
        if (byte < 0x80) {
            return std::isalnum(byte) != 0;
        }
        return !continuation && byte != 0xC2 && byte != 0xE2;
    });
}

// Icons, the strokes of a frame and grain read as signs, or as words the
// engine is unsure of that are neither words of its dictionary nor numbers;
// such a word would let a keyword search find a picture that does not hold
// it. Type the engine is unsure of but finds in its dictionary stays.
bool likelyText(const tesseract::ResultIterator& it, const std::string& word) {
    if (!hasLetterOrDigit(word)) {
        return false;
    }
    if (it.Confidence(tesseract::RIL_WORD) >= kUnsureWord || it.WordIsNumeric()) {
        return true;
    }
    return word.size() >= kShortestKnownWord && it.WordIsFromDictionary();
}

bool startsWith(const std::string& word, std::string_view start) {
    return word.compare(0, start.size(), start) == 0;
}

// `line` without an opening quote mark at the start of a word that no mark
// after it closes: the engine reads the fringe at the edge of a small
// coloured label as one ("\u2018Holiday"), and a search for the word would
// not find it. A quote that is closed within the line stays.
std::string withoutUnclosedQuotes(const std::string& line) {
    static constexpr std::string_view kOpening[] = {"\u2018", "\u201C", "'", "\"", "`"};
    static constexpr std::string_view kClosing[] = {"\u2019", "\u201D", "'", "\""};
    std::string out;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        end = end == std::string::npos ? line.size() : end;
        std::string word = line.substr(start, end - start);
        for (std::string_view opening : kOpening) {
            if (!startsWith(word, opening)) {
                continue;
            }
            const std::size_t after = start + opening.size();
            const bool closed = std::any_of(
                std::begin(kClosing), std::end(kClosing), [&](std::string_view closing) {
                    return line.find(closing, after) != std::string::npos;
                });
            if (!closed && hasLetterOrDigit(word.substr(opening.size()))) {
                word.erase(0, opening.size());
            }
            break;
        }
        out += out.empty() ? word : " " + word;
        start = end + 1;
    }
    return out;
}

bool letterOrDigit(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0;
}

// `line` with a space for each upright bar set between two letters or
// digits: the engine reads the frame line between two fields drawn edge to
// edge (tabs, a status bar's parts) as a bar that joins their words into one
// ("Widget|Color"), which a search for either word would not find.
std::string withBarsApart(std::string line) {
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        if (line[i] == '|' && letterOrDigit(line[i - 1]) && letterOrDigit(line[i + 1])) {
            line[i] = ' ';
        }
    }
    return line;
}

// Keeps Leptonica's error messages back while the engine works. Its layout
// analysis asks Leptonica about an empty box beside a flat speck on a
// picture's last row or first column (the edge of a frame, film grain), which
// Leptonica reports as "box outside rectangle" and the engine then does
// without: for every such picture, a message in the application's log about
// nothing that went wrong. Our own calls to Leptonica still report.
class QuietLeptonica {
  public:
    QuietLeptonica() : previous_(setMsgSeverity(L_SEVERITY_NONE)) {}
    ~QuietLeptonica() { setMsgSeverity(previous_); }
    QuietLeptonica(const QuietLeptonica&) = delete;
    QuietLeptonica& operator=(const QuietLeptonica&) = delete;

  private:
    l_int32 previous_;
};

}  // namespace

std::vector<RecognizedLine> recognizeLines(tesseract::TessBaseAPI& api, Pix* pix) {
    api.SetImage(pix);
    bool failed = false;
    {
        const QuietLeptonica quiet;
        failed = api.Recognize(nullptr) != 0;
    }
    if (failed) {
        api.Clear();
        throw std::runtime_error("Text recognition failed");
    }
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    std::optional<RecognizedLine> line;
    // A line whose words were all left out is still kept, its text empty: it
    // still tells where the engine read, and how surely.
    bool read = false;
    const auto finish = [&] {
        if (line && read) {
            line->text = withoutUnclosedQuotes(withBarsApart(std::move(line->text)));
            lines.push_back(std::move(*line));
        }
        line.reset();
        read = false;
    };
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                finish();
                RecognizedLine next;
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &next.box.left, &next.box.top,
                                    &next.box.right, &next.box.bottom)) {
                    next.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                    line = std::move(next);
                }
            }
            TextPtr text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!line || !text) {
                continue;
            }
            const std::string word = trimmed(text.get());
            read = read || !word.empty();
            if (!word.empty() && likelyText(*it, word)) {
                line->text += line->text.empty() ? word : " " + word;
            }
        } while (it->Next(tesseract::RIL_WORD));
    }
    finish();
    api.Clear();
    return lines;
}

}  // namespace quillark
