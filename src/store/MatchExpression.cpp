#include "store/MatchExpression.h"

#include <vector>

#include "store/UnicodeText.h"

namespace quillark {

namespace {

// Splits at white space and re-encodes each token, leaving out the characters
// that could end a phrase early: the double quote closes it, and a NUL would
// cut the expression short inside the full-text parser.
std::vector<std::string> tokens(std::string_view text) {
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
    while (pos < text.size()) {
        const char32_t c = unicode::decodeNext(text, pos);
        if (unicode::isWhiteSpace(c)) {
            finish();
        } else if (c != U'"' && c != U'\0') {
            unicode::appendUtf8(current, c);
            usable = usable || unicode::isLetterOrNumber(c);
        }
    }
    finish();
    return result;
}

}  // namespace

std::optional<std::string> buildMatchExpression(std::string_view text, bool allTerms) {
    const auto words = tokens(text);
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
