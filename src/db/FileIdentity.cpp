/*
 * Reports what a path itself names through lstat, so a symbolic link counts as a link, never as
 * its target.
 */
#include "db/FileIdentity.h"

#include <sys/stat.h>

namespace quillark {

std::optional<FileIdentity> FileIdentity::ofRegularFile(const std::string& path) {
    struct stat status {};
    // Any lstat failure, such as a missing path, gives none as well.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

FileIdentity::Kind FileIdentity::kindAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return Kind::none;
    }
    if (S_ISREG(status.st_mode)) {
        return Kind::regular;
    }
    return S_ISLNK(status.st_mode) ? Kind::link : Kind::other;
}

}  // namespace quillark
