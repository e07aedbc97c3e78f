#pragma once

#include "platform/ImageCodec.h"

namespace quillark {

// Images through QImageReader/QImageWriter: orientation tags applied, PNG out,
// and no image decoded whose pixels need more than `allocationLimitMB`.
class QtImageCodec final : public ImageCodec {
  public:
    static constexpr int allocationLimitMB = 512;

    QtImageCodec();

    std::optional<Probe> probe(std::string_view bytes) const override;
    std::unique_ptr<Image> decodeFirstFrame(std::string_view bytes) const override;
    std::unique_ptr<Image> thumbnail(const Image& image, int maxPixelSize) const override;
    std::optional<std::string> encodePng(const Image& image) const override;
};

}  // namespace quillark
