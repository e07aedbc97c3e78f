#include "store/MatchExpression.h"

#include <vector>

#include "store/UnicodeText.h"

namespace quillark {

namespace {

bool hasUsableCharacter(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (unicode::isLetterOrNumber(unicode::decodeNext(text, pos))) {
            return true;
        }
    }
    return false;
}

// Splits at white space and re-encodes each token, leaving out the characters
// that could end a phrase early: the double quote closes it, and a NUL would
// cut the expression short inside the full-text parser. Stops at the limits;
// `cut` tells whether anything was left out.
std::vector<std::string> tokens(std::string_view text, bool& cut) {
    std::vector<std::string> result;
    std::string current;
    bool usable = false;
    auto finish = [&] {
        if (usable) {
            result.push_back(std::move(current));
        }
        current.clear();
        usable = false;
    };
    std::size_t pos = 0;
    std::size_t characters = 0;
    cut = false;
    while (pos < text.size() && result.size() < kMaxMatchWords) {
        if (++characters > kMaxMatchCharacters) {
            cut = hasUsableCharacter(text.substr(pos));
            break;
        }
        const char32_t c = unicode::decodeNext(text, pos);
        if (unicode::isWhiteSpace(c)) {
            finish();
        } else if (c != U'"' && c != U'\0') {
            unicode::appendUtf8(current, c);
            usable = usable || unicode::isLetterOrNumber(c);
        }
    }
    if (result.size() < kMaxMatchWords) {
        finish();
    }
    // Whatever follows the last word kept counts only if it holds another.
    cut = cut || (result.size() == kMaxMatchWords && hasUsableCharacter(text.substr(pos)));
    return result;
}

}  // namespace

std::optional<std::string> buildMatchExpression(std::string_view text, bool allTerms,
                                                bool* wasCut) {
    bool cut = false;
    const auto words = tokens(text, cut);
    if (wasCut != nullptr) {
        *wasCut = cut;
    }
    if (words.empty()) {
        return std::nullopt;
    }
    std::string expression;
    for (const auto& word : words) {
        if (!expression.empty()) {
            expression += allTerms ? " " : " OR ";
        }
        expression += '"';
        expression += word;
        expression += "\"*";
    }
    return expression;
}

}  // namespace quillark
