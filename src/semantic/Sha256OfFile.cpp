/*
 * Hashes a file by reading it through Sha256 in 4 MiB pieces, so memory use stays fixed whatever
 * the file's size.
 */
#include "semantic/Sha256OfFile.h"

#include <fcntl.h>

#include <vector>

#include "platform/Sha256.h"
#include "semantic/FileDescriptor.h"

namespace quillark {

namespace {
constexpr std::size_t kReadSize = 4 * 1024 * 1024;
}

std::string sha256OfFile(const std::filesystem::path& path) {
    FileDescriptor file = FileDescriptor::open(path, O_RDONLY);
    std::vector<char> buffer(kReadSize);
    Sha256 hash;
    // The loop ends when read returns 0; an empty file gives the digest of no bytes.
    while (const std::size_t got = file.read(buffer.data(), buffer.size())) {
        hash.update(buffer.data(), got);
    }
    return hash.hexDigest();
}

}  // namespace quillark
