#pragma once

#include "platform/FileManager.h"

namespace quillark {

// Reveals files through the session bus's org.freedesktop.FileManager1
// ShowItems, which file managers (Nautilus, Dolphin, Nemo, Thunar...)
// answer; when none does, opens the first item's folder instead.
class DBusFileManager final : public FileManager {
  public:
    void reveal(const std::vector<std::filesystem::path>& items) override;
};

}  // namespace quillark
