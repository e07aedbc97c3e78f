#include "ui/common/ClipImage.h"

#include <QFile>
#include <QImageReader>

#include "ui/common/RegularFile.h"

namespace quillark::ui {

namespace {

// The file as the decoder reads it, until the image is no longer wanted:
// from then on every read fails and the decoder gives up where it is.
class StoppableReads final : public QIODevice {
  public:
    StoppableReads(QFile& file, const std::function<bool()>& stopped)
        : file_(file), stopped_(stopped) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && file_.seek(at); }

  protected:
    qint64 readData(char* data, qint64 most) override {
        return stopped_() ? -1 : file_.read(data, most);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QFile& file_;
    const std::function<bool()>& stopped_;
};

}  // namespace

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

QImage ClipImage::decode(const QString& path, QSize bound, const std::function<bool()>& stopped) {
    QFile file;
    if (!RegularFile::open(path, file)) {
        return {};
    }
    std::optional<StoppableReads> stoppable;
    if (stopped) {
        stoppable.emplace(file, stopped);
    }
    QImageReader reader(stoppable ? static_cast<QIODevice*>(&*stoppable) : &file);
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
