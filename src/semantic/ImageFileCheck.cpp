/*
 * Reads a candidate image through one RegularFileReader and returns those same bytes only after
 * checks in order: the file opens, it is regular, its stated size and its read size are within
 * ImageStore::maxSourceBytes, the codec can probe its header, its dimensions are positive, and it
 * fits the pixel budget.
 */
#include "semantic/ImageFileCheck.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/RegularFileReader.h"
#include "semantic/EmbedError.h"
#include "semantic/MediaSniffer.h"
#include "store/ImageStore.h"

namespace quillark {

std::string ImageFileCheck::read(const std::string& path) const {
    RegularFileReader file(path);
    if (file.status() == RegularFileReader::Status::cannotOpen) {
        throw EmbedError("Can't open the image");
    }
    if (!file.opened()) {
        throw EmbedError("Not a regular file");
    }
    // The size is rejected before any read, so a huge file is never loaded.
    if (file.size() > ImageStore::maxSourceBytes) {
        throw EmbedError("The image file is too large (" + std::to_string(file.size()) + " bytes)");
    }
    // One byte past the bound tells a file that grew since the open.
    const auto limit = static_cast<std::size_t>(ImageStore::maxSourceBytes);
    std::optional<std::string> bytes = file.read(limit + 1);
    if (!bytes) {
        throw EmbedError("Can't read the image");
    }
    if (bytes->size() > limit) {
        throw EmbedError("The image file is too large (more than " + std::to_string(limit) +
                         " bytes)");
    }
    // An unrecognised header is reported as "Not an image" when it looks like audio or video, and
    // otherwise as unreadable.
    const auto probe = codec_.probe(*bytes);
    if (!probe) {
        const std::span<const std::uint8_t> start(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        throw EmbedError(isAudioOrVideoHeader(start) ? "Not an image" : "Can't read the image");
    }
    if (probe->width <= 0 || probe->height <= 0) {
        throw EmbedError("Can't read the image's size");
    }
    if (!ImageCodec::withinPixelBudget(*probe)) {
        throw EmbedError("The image is too large (" + std::to_string(probe->width) + " x " +
                         std::to_string(probe->height) + " pixels)");
    }
    return std::move(*bytes);
}

}  // namespace quillark
