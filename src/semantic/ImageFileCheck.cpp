#include "semantic/ImageFileCheck.h"

#include <cstdint>
#include <span>

#include "platform/RegularFileReader.h"
#include "semantic/EmbedError.h"
#include "semantic/MediaSniffer.h"
#include "store/ImageStore.h"

namespace quillark {

void ImageFileCheck::check(const std::string& path) const {
    RegularFileReader file(path);
    if (file.status() == RegularFileReader::Status::cannotOpen) {
        throw EmbedError("Can't open the image");
    }
    if (!file.opened()) {
        throw EmbedError("Not a regular file");
    }
    if (file.size() > ImageStore::maxSourceBytes) {
        throw EmbedError("The image file is too large (" + std::to_string(file.size()) + " bytes)");
    }
    const std::string head = file.read(headerBytes).value_or(std::string());
    const auto probe = codec_.probe(head);
    if (!probe) {
        const std::span<const std::uint8_t> start(
            reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        throw EmbedError(isAudioOrVideoHeader(start) ? "Not an image" : "Can't read the image");
    }
    if (probe->width <= 0 || probe->height <= 0) {
        throw EmbedError("Can't read the image's size");
    }
    if (!ImageCodec::withinPixelBudget(*probe)) {
        throw EmbedError("The image is too large (" + std::to_string(probe->width) + " x " +
                         std::to_string(probe->height) + " pixels)");
    }
}

}  // namespace quillark
