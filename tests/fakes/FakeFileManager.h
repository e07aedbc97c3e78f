#pragma once

#include <filesystem>
#include <vector>

#include "platform/FileManager.h"

namespace quillark::test {

// Remembers what it was asked to reveal.
class FakeFileManager final : public FileManager {
  public:
    void reveal(const std::vector<std::filesystem::path>& items) override {
        revealed.push_back(items);
    }
    std::vector<std::vector<std::filesystem::path>> revealed;
};

}  // namespace quillark::test
