#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

#include "store/ImageStore.h"

namespace quillark::ui {

// The files behind a clip's stored image paths. The paths are relative to the
// image store's folder; nothing here checks that a file exists.
class ClipImage {
  public:
    // The file a relative path names, when both the path and the store are present.
    static std::optional<std::filesystem::path> fileURL(
        const std::optional<std::string>& relativePath, const std::optional<ImageStore>& store);
    // The image at that file, read now (nothing is cached); a null image when
    // there is no file, it cannot be read or is no image.
    static QImage load(const std::optional<std::string>& relativePath,
                       const std::optional<ImageStore>& store);
};

}  // namespace quillark::ui
