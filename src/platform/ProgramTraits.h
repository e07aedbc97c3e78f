#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillark {

// What can be told of a program from outside it: the kind of its window and
// its process. Any part may be unknown (empty or absent).
struct ProgramTraits {
    // The window's kind as its toolkit names it (on X11 the two names of WM_CLASS).
    std::string windowInstance;
    std::string windowClass;
    std::optional<int> processID;
    // The file name of the program's executable ("keepassxc").
    std::string executable;
    // The connection to the display server the window was made on: every
    // window of one connection shares it, whichever program holds it now (a
    // program that forks hands its connection to the child). Set whenever the
    // window was there to be asked about.
    std::optional<std::uint32_t> client = std::nullopt;

    // Whether anything names the program.
    bool known() const {
        return !windowInstance.empty() || !windowClass.empty() || !executable.empty();
    }
    bool operator==(const ProgramTraits&) const = default;
};

}  // namespace quillark
