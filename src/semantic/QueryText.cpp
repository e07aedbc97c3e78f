#include "semantic/QueryText.h"

#include <clocale>
#include <cwctype>
#include <vector>

#include <locale.h>

namespace quillark {

namespace {

// Decodes one UTF-8 code point at `i` and advances past it; a malformed byte
// stands for itself so that no input is skipped.
char32_t decode(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
        extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
    }
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return lead;
    }
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Code points that attach to the character before them: combining marks,
// variation selectors, the zero-width joiner and emoji modifiers.
bool extendsCharacter(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

// A user-perceived character, reduced to what the code test needs: its base
// code point and whether it is that code point alone.
struct Character {
    char32_t base;
    bool single;
    std::size_t bytes;  // its length in UTF-8
};

std::vector<Character> characters(std::string_view word) {
    std::vector<Character> out;
    std::size_t i = 0;
    while (i < word.size()) {
        const std::size_t start = i;
        const char32_t c = decode(word, i);
        if (!out.empty() && extendsCharacter(c)) {
            out.back().single = false;
            out.back().bytes += i - start;
        } else {
            out.push_back({c, true, i - start});
        }
    }
    return out;
}

// Unicode letter case from the C library's UTF-8 tables; the locale object is
// created once and never changed.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

bool isLower(char32_t c) {
    const locale_t l = unicodeLocale();
    return l != static_cast<locale_t>(0) ? iswlower_l(static_cast<wint_t>(c), l) != 0
                                         : (c >= U'a' && c <= U'z');
}

bool isUpper(char32_t c) {
    const locale_t l = unicodeLocale();
    return l != static_cast<locale_t>(0) ? iswupper_l(static_cast<wint_t>(c), l) != 0
                                         : (c >= U'A' && c <= U'Z');
}

bool hasCodePunctuation(const std::vector<Character>& chars) {
    constexpr std::u32string_view kCodeCharacters = U"{}()[];=<>$`\\";
    for (const Character& c : chars) {
        if (c.single && kCodeCharacters.find(c.base) != std::u32string_view::npos) {
            return true;
        }
    }
    return false;
}

bool isCodeWord(std::string_view word) {
    const std::vector<Character> chars = characters(word);
    if (!chars.empty() && word.substr(chars.front().bytes).find('_') != std::string_view::npos) {
        return true;
    }
    const std::size_t head = std::min<std::size_t>(2, chars.size());
    for (std::size_t k = 0; k < head; ++k) {
        if (!isLower(chars[k].base)) {
            return false;
        }
    }
    for (const Character& c : chars) {
        if (isUpper(c.base)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool looksLikeCode(std::string_view query) {
    if (hasCodePunctuation(characters(query))) {
        return true;
    }
    if (query.find("::") != std::string_view::npos || query.find("->") != std::string_view::npos) {
        return true;
    }
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find(' ', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        if (end > start && isCodeWord(query.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string queryText(std::string_view query) {
    const std::string_view task =
        looksLikeCode(query) ? "task: code retrieval | query: " : "task: search result | query: ";
    std::string text(task);
    text += query;
    return text;
}

}  // namespace quillark
