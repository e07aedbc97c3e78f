#include "ui/common/ClipImage.h"

#include <QImageReader>

namespace quillark::ui {

namespace {
// Thumbnails and stored images are at most this large; anything bigger is not
// one of ours and is not worth decoding on the GUI thread.
constexpr int kAllocationLimitMegabytes = 256;
}  // namespace

std::optional<std::filesystem::path> ClipImage::fileURL(
    const std::optional<std::string>& relativePath, const std::optional<ImageStore>& store) {
    // A stored path that leaves the data folder names nothing to show.
    if (!relativePath || !store || !ImageStore::isConfined(*relativePath)) {
        return std::nullopt;
    }
    return store->fileURL(*relativePath);
}

QImage ClipImage::load(const std::optional<std::string>& relativePath,
                       const std::optional<ImageStore>& store) {
    const auto file = fileURL(relativePath, store);
    if (!file) {
        return {};
    }
    QImageReader reader(QString::fromStdString(file->string()));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    return reader.read();
}

}  // namespace quillark::ui
