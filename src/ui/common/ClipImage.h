#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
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
    // The same as a local path for Qt; empty when there is none.
    static QString filePath(const std::optional<std::string>& relativePath,
                            const std::optional<ImageStore>& store);
    // The image in the regular file `path`, orientation applied and scaled
    // down on read to fit `bound` (an invalid bound keeps its size); a null
    // image when it cannot be read. Blocks on the file: call it off the GUI
    // thread. It leaves Qt's process-wide allocation limit as it is, so the
    // capture's own limit holds for everyone. Once `stopped` answers true the
    // decoding gives up at its next read of the file, with a null image.
    static QImage decode(const QString& path, QSize bound,
                         const std::function<bool()>& stopped = {});
};

}  // namespace quillark::ui
