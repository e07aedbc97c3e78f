#pragma once

#include <filesystem>
#include <string>

namespace quillark {

// The name of a running process's program, from /proc.
class ProcessExecutable {
  public:
    ProcessExecutable() = delete;

    // The file name of the process's executable ("keepassxc" of
    // /usr/bin/keepassxc). A process that keeps others from looking into it
    // (password managers make themselves undumpable, which hides their
    // executable from other programs of the same user) is named by its
    // command name instead. Empty when the process is gone or neither can
    // be read. `proc` is where the process folders lie.
    static std::string name(int pid, const std::filesystem::path& proc = "/proc");
};

}  // namespace quillark
