#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillark {

// Which file a path names, by its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    // The regular file at `path`; none when the path names nothing or
    // something else (a FIFO, a folder). A symbolic link is followed only
    // when `followLinks` is set, else it counts as something else.
    static std::optional<FileIdentity> ofRegularFile(const std::string& path, bool followLinks);
    // Whether `path` is a symbolic link.
    static bool isLink(const std::string& path);

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace quillark
