#pragma once

#include <stdexcept>
#include <string>

namespace quillark {

// The history file the database was opened on is no longer the one its path
// names: deleted with its folder, moved away, or replaced by another file, a
// symbolic link or a FIFO. Writing on would store clips where nobody finds
// them again, or into a file that is not ours.
class HistoryFileMoved : public std::runtime_error {
  public:
    explicit HistoryFileMoved(const std::string& path)
        : std::runtime_error("The history file " + path + " was moved, replaced or deleted") {}
};

}  // namespace quillark
