#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// Builds the full-text match expression for words a user typed: each word
// becomes a quoted prefix phrase, so nothing the user types can act as
// full-text syntax. None when the text holds no letter or number.
std::optional<std::string> buildMatchExpression(std::string_view text, bool allTerms);

}  // namespace quillark
