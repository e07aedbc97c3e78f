#pragma once

#include <span>
#include <string>
#include <vector>

namespace quillark {

// What this process is, decided from the raw arguments before anything else
// exists (the helper has no display, and QApplication would rewrite argv).
struct Role {
    enum class Kind { application, indexHelper };
    Kind kind = Kind::application;
    std::vector<std::string> helperArguments;  // every argument after the flag, in order

    bool operator==(const Role&) const = default;
};

// The helper role only when the first argument is exactly "--index-helper";
// no other argument is looked at.
Role chooseRole(std::span<char* const> argv);

}  // namespace quillark
