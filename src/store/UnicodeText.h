#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers over UTF-8 text for the clip's derived values and the
// keyword match expression. Invalid UTF-8 decodes as U+FFFD.
namespace quillark::unicode {

// Splits at newline characters (LF, VT, FF, CR, NEL, LS, PS; CR LF counts as
// one), dropping empty pieces; at most `limit` of them, the first ones.
std::vector<std::string_view> splitLines(
    std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max());
// How many pieces splitLines gives, without keeping them.
std::size_t countLines(std::string_view text);

// Removes tabs and horizontal space separators (not newlines) from both ends.
std::string_view trimHorizontalSpace(std::string_view text);

// The byte length of the first `count` user-perceived characters (extended
// grapheme clusters), or npos when the text has `count` or fewer of them.
std::size_t prefixOfCharacters(std::string_view text, std::size_t count);

// Decodes one scalar at `pos` and advances `pos`; malformed input gives U+FFFD.
char32_t decodeNext(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t scalar);

bool isWhiteSpace(char32_t scalar);
bool isLetterOrNumber(char32_t scalar);

}  // namespace quillark::unicode
