#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// A query's cost in the full-text engine grows faster than its word count, so
// only the words within the first kMaxMatchCharacters characters, at most
// kMaxMatchWords of them, are searched for.
inline constexpr std::size_t kMaxMatchWords = 64;
inline constexpr std::size_t kMaxMatchCharacters = 1024;

// Builds the full-text match expression for words a user typed: each word
// becomes a quoted prefix phrase, so nothing the user types can act as
// full-text syntax. None when the text holds no letter or number. `wasCut`,
// when given, tells whether words past the limits were left out.
std::optional<std::string> buildMatchExpression(std::string_view text, bool allTerms,
                                                bool* wasCut = nullptr);

}  // namespace quillark
