#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace quillark::bench {

// The words of `text` as the recall benches count them: split at white
// space, in lower case, without the punctuation around them.
inline std::vector<std::string> recallWords(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        std::string lower;
        for (char c : word) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto keep = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        const auto first = std::find_if(lower.begin(), lower.end(), keep);
        const auto last = std::find_if(lower.rbegin(), lower.rend(), keep).base();
        if (first < last) {
            out.emplace_back(first, last);
        }
    }
    return out;
}

}  // namespace quillark::bench
