#pragma once

#include <filesystem>
#include <string>

namespace quillark {

// The SHA-256 digest of a file's contents as 64 lowercase hexadecimal digits,
// read from disk in 4 MiB pieces. Open and read failures are thrown as
// std::system_error.
std::string sha256OfFile(const std::filesystem::path& path);

}  // namespace quillark
