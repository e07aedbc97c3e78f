#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <string>

namespace quillark::test {

// Image bytes made for a test, in any format Qt writes.
inline std::string encodeImage(int width, int height, const char* format = "png",
                               QColor color = QColor(0, 128, 255)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // A mark in the top-left corner, so that rotations can be told apart.
    for (int y = 0; y < height / 4; ++y) {
        for (int x = 0; x < width / 4; ++x) {
            image.setPixelColor(x, y, Qt::red);
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out.toStdString();
}

// A JPEG whose EXIF orientation tag says "rotate 90° clockwise to show" (6).
inline std::string rotatedJpeg(int width, int height) {
    const std::string jpeg = encodeImage(width, height, "jpeg");
    // APP1: "Exif\0\0", big-endian TIFF header, one IFD entry (0x0112 SHORT 1 = 6).
    const std::string exif = std::string("Exif\0\0", 6) + std::string("MM\0\x2A\0\0\0\x08", 8) +
                             std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) +
                             std::string("\0\0\0\0", 4);
    const auto length = static_cast<std::uint16_t>(exif.size() + 2);
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += exif;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small PNG whose header claims `width` x `height` pixels.
inline std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string png = encodeImage(8, 8);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            png[at + k] = static_cast<char>(v >> (24 - 8 * k));
        }
    };
    put32(16, width);  // IHDR data starts after signature (8), length (4), type (4)
    put32(20, height);
    put32(29, crc32(png.substr(12, 17)));
    return png;
}

inline QImage decode(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                       static_cast<int>(bytes.size()));
    return image;
}

}  // namespace quillark::test
