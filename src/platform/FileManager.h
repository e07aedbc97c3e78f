#pragma once

#include <filesystem>
#include <vector>

namespace quillark {

// The desktop's file manager. Main thread only.
class FileManager {
  public:
    virtual ~FileManager() = default;
    // Shows each item selected in its folder; returns at once, and a failure
    // reaches nobody (the user sees no window, as with a lost click).
    virtual void reveal(const std::vector<std::filesystem::path>& items) = 0;
};

}  // namespace quillark
