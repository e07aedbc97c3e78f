#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// Decoding, scaling and PNG encoding of images. Implementations are safe to
// use from any thread and refuse images whose pixels would need more memory
// than their allocation limit.
class ImageCodec {
  public:
    // A decoded frame, upright (the orientation recorded in the file applied).
    class Image {
      public:
        virtual ~Image() = default;
        virtual int width() const = 0;
        virtual int height() const = 0;
    };

    // What the header of the bytes says, without decoding pixels.
    struct Probe {
        std::string format;  // lower-case, e.g. "png", "jpeg", "tiff"
    };

    virtual ~ImageCodec() = default;

    // Nothing when no decoder accepts the bytes.
    virtual std::optional<Probe> probe(std::string_view bytes) const = 0;
    // The first frame, upright; nullptr when it cannot be decoded.
    virtual std::unique_ptr<Image> decodeFirstFrame(std::string_view bytes) const = 0;
    // Scaled down so its longer side is at most `maxPixelSize` (never scaled up).
    virtual std::unique_ptr<Image> thumbnail(const Image& image, int maxPixelSize) const = 0;
    // PNG bytes of the image; nothing when encoding fails.
    virtual std::optional<std::string> encodePng(const Image& image) const = 0;
};

}  // namespace quillark
