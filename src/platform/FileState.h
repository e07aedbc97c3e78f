#pragma once

#include <string>
#include <vector>

namespace quillark {

// A token of who may write the given files and folders: their inode, mode,
// owner and change time (a missing one counts too), and whether the
// filesystem they are on is mounted read-only. Two equal tokens mean nobody
// has changed their permissions, owner, place or mount in between.
std::string fileState(const std::vector<std::string>& paths);

}  // namespace quillark
