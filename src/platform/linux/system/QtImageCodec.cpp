/*
 * Decodes, scales and PNG-encodes images with Qt's image reader and writer, reading from in-memory
 * bytes through a QBuffer. Decoded images are wrapped in QtImage, and thumbnail and encodePng
 * accept only such images, so they work only on images this codec made. The constructor sets Qt's
 * process-wide allocation limit once for all instances.
 */
#include "platform/linux/system/QtImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace quillark {
namespace {

class QtImage final : public ImageCodec::Image {
  public:
    explicit QtImage(QImage image) : image_(std::move(image)) {}
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

// Views the caller's bytes without copying them, so they must stay alive for as long as the buffer
// and reader use them.
QByteArray wrap(std::string_view bytes) {
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QtImageCodec::QtImageCodec() {
    // Qt's limit is process-wide; set once, before any codec decodes.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMB); });
}

std::optional<ImageCodec::Probe> QtImageCodec::probe(std::string_view bytes) const {
    QByteArray data = wrap(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With no file name, the format is sniffed from the content; an empty result means no image
    // plugin recognised the bytes.
    const QByteArray format = reader.format();
    if (format.isEmpty()) {
        return std::nullopt;
    }
    // A size the header does not give is negative here and is reported as 0.
    const QSize size = reader.size();  // from the header alone
    return Probe{format.toLower().toStdString(), std::max(size.width(), 0),
                 std::max(size.height(), 0)};
}

std::unique_ptr<ImageCodec::Image> QtImageCodec::decodeFirstFrame(std::string_view bytes) const {
    QByteArray data = wrap(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the image's orientation tag, so a rotated photo comes out upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Rejects oversize images before any pixels are decoded. The product is 64-bit because 50000 ×
    // 50000 = 2,500,000,000 would overflow int. An unknown size skips this check and leaves only
    // the allocation limit.
    if (size.isValid() && std::int64_t{size.width()} * size.height() > maxPixels) {
        return nullptr;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return nullptr;
    }
    return std::make_unique<QtImage>(std::move(image));
}

std::unique_ptr<ImageCodec::Image> QtImageCodec::thumbnail(const Image& image,
                                                           int maxPixelSize) const {
    // Null for an Image made by another codec.
    const auto* qtImage = dynamic_cast<const QtImage*>(&image);
    if (qtImage == nullptr) {
        return nullptr;
    }
    const QImage& source = qtImage->image();
    // An image already within the bound is returned at its own size, without scaling.
    if (source.width() <= maxPixelSize && source.height() <= maxPixelSize) {
        return std::make_unique<QtImage>(source);
    }
    // Fits the image in a square box, keeping its aspect: 4000×3000 with 1000 gives 1000×750.
    QImage scaled =
        source.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return nullptr;
    }
    return std::make_unique<QtImage>(std::move(scaled));
}

std::optional<std::string> QtImageCodec::encodePng(const Image& image) const {
    const auto* qtImage = dynamic_cast<const QtImage*>(&image);
    if (qtImage == nullptr) {
        return std::nullopt;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(qtImage->image())) {
        return std::nullopt;
    }
    return out.toStdString();
}

}  // namespace quillark
