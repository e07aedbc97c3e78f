#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedBytes.h"

namespace quillark {

// One type's bytes under the core's type name (see PasteboardType).
struct PasteboardTypeData {
    std::string type;
    SharedBytes bytes;
};

// What one change put on the pasteboard, read once and never changed after,
// under the core's type names (Pasteboard's types, data and filePaths): any
// thread may read it while the pasteboard has moved on, and copies of the
// bytes are shared, never made.
class PasteboardContents {
  public:
    // A file list is read only as far as its paths, joined by line feeds,
    // stay within this (the capture's cap on text): a longer one stops at
    // the first path past it, so it still reads as longer.
    static constexpr std::size_t maxFileListBytes = 5'000'000;

    PasteboardContents() = default;
    // `data` in order of preference: the first of a type answers for it.
    PasteboardContents(std::vector<std::string> types, std::vector<PasteboardTypeData> data,
                       std::vector<std::string> filePaths);

    // In the pasteboard's order, each once.
    const std::vector<std::string>& types() const { return types_; }
    // Nothing when the type is not there (a file URL: the first path).
    std::optional<SharedBytes> data(std::string_view type) const;
    // The local file paths in order; empty when none can be read as local
    // files.
    const std::vector<std::string>& filePaths() const { return filePaths_; }
    // About what it holds in memory: its types' bytes (a buffer two types
    // share counted once) and its file paths.
    std::size_t byteSize() const;

    // The same with each type's bytes over `maxBytes` left out, and the file
    // paths when they are over it together: what is worth keeping once the
    // change has been handled.
    PasteboardContents withoutLarge(std::size_t maxBytes) const;

    // Adds `path` to `paths` unless they are already past maxFileListBytes;
    // `joinedBytes` counts them joined by line feeds. False once past it.
    static bool addFilePath(std::vector<std::string>& paths, std::size_t& joinedBytes,
                            std::string path);

  private:
    std::vector<std::string> types_;
    std::vector<PasteboardTypeData> data_;
    std::vector<std::string> filePaths_;
    std::size_t filePathBytes_ = 0;
};

}  // namespace quillark
