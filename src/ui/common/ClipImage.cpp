#include "ui/common/ClipImage.h"

#include <QFile>
#include <QImageReader>

#include "ui/common/RegularFile.h"

namespace quillark::ui {

std::optional<std::filesystem::path> ClipImage::fileURL(
    const std::optional<std::string>& relativePath, const std::optional<ImageStore>& store) {
    // A stored path that leaves the data folder names nothing to show.
    if (!relativePath || !store || !ImageStore::isConfined(*relativePath)) {
        return std::nullopt;
    }
    return store->fileURL(*relativePath);
}

QString ClipImage::filePath(const std::optional<std::string>& relativePath,
                            const std::optional<ImageStore>& store) {
    const auto file = fileURL(relativePath, store);
    return file ? QString::fromStdString(file->string()) : QString();
}

QImage ClipImage::decode(const QString& path, QSize bound) {
    QFile file;
    if (!RegularFile::open(path, file)) {
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (bound.isValid() && size.isValid()) {
        // The bound is for the image as shown, after a quarter turn if any;
        // the scaled size is what is decoded, before it.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize box = turned ? bound.transposed() : bound;
        if (size.width() > box.width() || size.height() > box.height()) {
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
    }
    return reader.read();
}

}  // namespace quillark::ui
