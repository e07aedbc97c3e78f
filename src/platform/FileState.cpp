/*
 * Builds one token string from stat and statvfs results, one field per path, each ended by ";", so
 * that a caller can compare two tokens to see whether any path's inode, mode, owner, change time
 * or read-only mount differs.
 */
#include "platform/FileState.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quillark {

std::string fileState(const std::vector<std::string>& paths) {
    std::string state;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // A path that stat cannot read still adds a field, so a file appearing or vanishing
            // changes the token.
            state += "-;";
            continue;
        }
        state += std::to_string(info.st_ino) + ":" + std::to_string(info.st_mode) + ":" +
                 std::to_string(info.st_uid) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
                 std::to_string(info.st_ctim.tv_nsec);
        // Mounting a filesystem writable again changes nothing of its files.
        struct statvfs mount {};
        if (::statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0) {
            state += ":ro";
        }
        state += ";";
    }
    return state;
}

}  // namespace quillark
