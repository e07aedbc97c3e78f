#pragma once

#include <string>
#include <string_view>

namespace quillark {

// The prompt a search query is embedded with: the code retrieval task when the
// query looks like code, the search result task otherwise.
std::string queryText(std::string_view query);

// True when the query reads like a piece of code: brackets, operators and other
// code punctuation, "::" or "->", a word with an inner underscore, or a
// camel-case word (two lowercase letters first, an uppercase letter later).
bool looksLikeCode(std::string_view query);

}  // namespace quillark
