#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillark {

// Which file a path names, by its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    // What a path names itself, links not followed.
    enum class Kind { none, regular, link, other };

    // The regular file at `path`; none when the path names nothing or
    // something else (a symbolic link, a FIFO, a folder).
    static std::optional<FileIdentity> ofRegularFile(const std::string& path);
    static Kind kindAt(const std::string& path);

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace quillark
