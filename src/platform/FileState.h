#pragma once

#include <string>
#include <vector>

namespace quillark {

// A token of who may write the given files and folders: their inode, mode,
// owner and change time (a missing one counts too). Two equal tokens mean
// nobody has changed their permissions, owner or place in between.
std::string fileState(const std::vector<std::string>& paths);

}  // namespace quillark
