#include "platform/linux/ProcessExecutable.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace quillark {
namespace {

// What the kernel appends to the link of a program replaced on disk
// (an upgrade) while it runs.
constexpr std::string_view kDeleted = " (deleted)";

}  // namespace

std::string ProcessExecutable::name(int pid, const std::filesystem::path& proc) {
    if (pid <= 0) {
        return {};
    }
    const std::filesystem::path folder = proc / std::to_string(pid);
    std::error_code error;
    std::string program = std::filesystem::read_symlink(folder / "exe", error).filename().string();
    if (!error && program.ends_with(kDeleted)) {
        program.erase(program.size() - kDeleted.size());
    }
    if (!error && !program.empty()) {
        return program;
    }
    std::ifstream comm(folder / "comm");
    std::string command;
    std::getline(comm, command);
    return command;
}

}  // namespace quillark
