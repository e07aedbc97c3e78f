#pragma once

#include <cstdint>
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
        // The size the header claims; 0 when the header does not say.
        int width = 0;
        int height = 0;
    };

    // The most pixels an image may have to be decoded at all (512 MiB at four
    // bytes a pixel): a few header bytes can claim any size, and the pixels
    // are allocated before a single one is read.
    static constexpr std::int64_t maxPixels = std::int64_t{512} * 1024 * 1024 / 4;

    // Whether a header's claimed size is known and within maxPixels.
    static bool withinPixelBudget(const Probe& probe) {
        return probe.width > 0 && probe.height > 0 &&
               std::int64_t{probe.width} * probe.height <= maxPixels;
    }

    virtual ~ImageCodec() = default;

    // Nothing when no decoder accepts the bytes.
    virtual std::optional<Probe> probe(std::string_view bytes) const = 0;
    // The first frame, upright; nullptr when it cannot be decoded or its
    // header claims more than maxPixels.
    virtual std::unique_ptr<Image> decodeFirstFrame(std::string_view bytes) const = 0;
    // Scaled down so its longer side is at most `maxPixelSize` (never scaled up).
    virtual std::unique_ptr<Image> thumbnail(const Image& image, int maxPixelSize) const = 0;
    // PNG bytes of the image; nothing when encoding fails.
    virtual std::optional<std::string> encodePng(const Image& image) const = 0;
};

}  // namespace quillark
