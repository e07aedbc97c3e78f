/*
 * Holds an immutable copy of what one pasteboard change offered. The constructor sums the path
 * lengths once into filePathBytes_, without separators, and byteSize and withoutLarge reuse that
 * sum. addFilePath is the static helper that readers use to cap a file list as it is built.
 */
#include "platform/PasteboardContents.h"

#include <unordered_set>
#include <utility>

#include "platform/Pasteboard.h"

namespace quillark {

PasteboardContents::PasteboardContents(std::vector<std::string> types,
                                       std::vector<PasteboardTypeData> data,
                                       std::vector<std::string> filePaths)
    : types_(std::move(types)), data_(std::move(data)), filePaths_(std::move(filePaths)) {
    for (const auto& path : filePaths_) {
        filePathBytes_ += path.size();
    }
}

std::optional<SharedBytes> PasteboardContents::data(std::string_view type) const {
    if (type == PasteboardType::fileURL) {
        // File URLs are answered from the path list, not from data_, and only with the first path.
        return filePaths_.empty() ? std::nullopt : std::optional<SharedBytes>(filePaths_.front());
    }
    for (const auto& entry : data_) {
        // The first entry of a type wins, following the preference order given to the constructor.
        if (entry.type == type) {
            return entry.bytes;
        }
    }
    return std::nullopt;
}

std::size_t PasteboardContents::byteSize() const {
    // Keyed by buffer address, so entries whose bytes start at one address are counted once.
    std::unordered_set<const char*> counted;
    std::size_t bytes = filePathBytes_;
    for (const auto& entry : data_) {
        if (counted.insert(entry.bytes.data()).second) {
            bytes += entry.bytes.size();
        }
    }
    return bytes;
}

PasteboardContents PasteboardContents::withoutLarge(std::size_t maxBytes) const {
    std::vector<PasteboardTypeData> kept;
    for (const auto& entry : data_) {
        if (entry.bytes.size() <= maxBytes) {
            kept.push_back(entry);
        }
    }
    // The type list stays whole, so dropped types are still listed. The file paths are kept or
    // dropped all together, by their total length.
    return PasteboardContents(types_, std::move(kept),
                              filePathBytes_ <= maxBytes ? filePaths_ : std::vector<std::string>{});
}

bool PasteboardContents::addFilePath(std::vector<std::string>& paths, std::size_t& joinedBytes,
                                     std::string path) {
    // Once the list is already past the cap, the path is refused and not counted.
    if (joinedBytes > maxFileListBytes) {
        return false;
    }
    // One line feed comes before every path but the first: paths "a" and "bc" count 1 + 1 + 2 = 4.
    joinedBytes += path.size() + (paths.empty() ? 0 : 1);
    paths.push_back(std::move(path));
    // The path that crosses the cap is still added, so the list reads as longer than the cap, and
    // false tells the caller to stop.
    return joinedBytes <= maxFileListBytes;
}

}  // namespace quillark
