#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

namespace quillark::bench {

// A photograph-like picture: smooth with some grain, so that its compressed
// forms have a realistic size.
inline QImage grainyPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random->bounded(24));
            line[x] = qRgb((x / 12 + grain) & 0xFF, (y / 8 + grain) & 0xFF, (x + y) / 20 & 0xFF);
        }
    }
    return image;
}

// `image` in a file format Qt writes ("PNG", "JPG").
inline QByteArray encodedPicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace quillark::bench
