#pragma once

#include <span>
#include <string>
#include <vector>

namespace quillark {

// What this process is, decided from the raw arguments before anything else
// exists (the helper has no display, and QApplication would rewrite argv).
struct Role {
    enum class Kind { application, indexHelper, modelCheck };
    Kind kind = Kind::application;
    std::vector<std::string> helperArguments;  // every argument after the flag, in order

    bool operator==(const Role&) const = default;
};

// A child role only when the first argument is exactly its flag
// ("--index-helper", "--model-check"); no other argument is looked at.
Role chooseRole(std::span<char* const> argv);

}  // namespace quillark
