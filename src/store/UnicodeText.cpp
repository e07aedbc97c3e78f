#include "store/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <utility>

namespace quillark::unicode {

namespace {

bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

}  // namespace

char32_t decodeNext(std::string_view text, std::size_t& pos) {
    UChar32 c = 0;
    auto i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    pos = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void appendUtf8(std::string& out, char32_t scalar) {
    uint8_t buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, static_cast<UChar32>(scalar), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

namespace {

// Where the next newline scalar at or after `from` starts and how many bytes
// it takes; npos at the end. Reading bytes gives the same places as decoding
// scalars: a newline's first byte is never part of another sequence, so even
// malformed text splits alike, and plain ASCII, by far the most common, costs
// one comparison a byte.
std::pair<std::size_t, std::size_t> findNewline(std::string_view text, std::size_t from) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = from; i < text.size(); ++i) {
        const unsigned char b = byte(i);
        if (b >= 0x0A && b <= 0x0D) {
            return {i, 1};
        }
        if (b == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) {
            return {i, 2};  // NEL
        }
        if (b == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
            (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            return {i, 3};  // LS, PS
        }
    }
    return {std::string_view::npos, 0};
}

// Calls `piece` for each non-empty line until it returns false.
template <typename Piece>
void forEachLine(std::string_view text, Piece piece) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto [at, length] = findNewline(text, start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        if (end > start && !piece(text.substr(start, end - start))) {
            return;
        }
        if (at == std::string_view::npos) {
            return;
        }
        start = at + length;
    }
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text, std::size_t limit) {
    // Every newline scalar is a character of its own (only CR LF joins, and
    // that pair is dropped as an empty piece), so splitting at scalars gives
    // the same pieces as splitting at characters.
    std::vector<std::string_view> pieces;
    if (limit == 0) {
        return pieces;
    }
    forEachLine(text, [&](std::string_view line) {
        pieces.push_back(line);
        return pieces.size() < limit;
    });
    return pieces;
}

std::size_t countLines(std::string_view text) {
    std::size_t count = 0;
    forEachLine(text, [&count](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

std::string_view trimHorizontalSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isHorizontalSpace(decodeNext(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        auto i = static_cast<int32_t>(end);
        UChar32 c = 0;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), i, c);
        if (c < 0 || !isHorizontalSpace(static_cast<char32_t>(c))) {
            break;
        }
        end = static_cast<std::size_t>(i);
    }
    return text.substr(begin, end - begin);
}

std::size_t prefixOfCharacters(std::string_view text, std::size_t count) {
    // Every character takes at least one byte.
    if (text.size() <= count) {
        return std::string_view::npos;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status)) {
        return std::string_view::npos;
    }
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        return std::string_view::npos;
    }
    std::size_t seen = 0;
    for (int32_t boundary = ubrk_next(breaks.get()); boundary != UBRK_DONE;
         boundary = ubrk_next(breaks.get())) {
        if (++seen == count) {
            const auto end = static_cast<std::size_t>(boundary);
            return end < text.size() ? end : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

bool isWhiteSpace(char32_t scalar) {
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

bool isLetterOrNumber(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace quillark::unicode
