#include "capture/PasteboardWriter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace quillark {
namespace {

// The whole of a stored image file when it is a regular file, or nothing (a
// stored path that leaves the data folder included).
std::optional<std::string> readImageFile(const ImageStore& imageStore,
                                         const std::string& relativePath) {
    if (!ImageStore::isConfined(relativePath)) {
        return std::nullopt;
    }
    const std::filesystem::path file = imageStore.fileURL(relativePath);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string bytesOf(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

PasteboardEntry entry(std::string_view type, std::string bytes) {
    return {std::string(type), std::move(bytes)};
}

std::vector<PasteboardItem> fileItems(const Clip& clip, const ImageStore& imageStore) {
    const auto files = clip.fileURLs();
    if (clip.imagePath) {
        if (auto image = readImageFile(imageStore, *clip.imagePath)) {
            PasteboardItem item;
            std::error_code error;
            if (!files.empty() && std::filesystem::exists(files.front().path(), error)) {
                item.entries.push_back(entry(PasteboardType::fileURL, files.front().path()));
            }
            item.entries.push_back(entry(PasteboardType::png, std::move(*image)));
            return {item};
        }
    }
    std::vector<PasteboardItem> items;
    for (const auto& file : files) {
        items.push_back({{entry(PasteboardType::fileURL, file.path())}});
    }
    return items;
}

std::vector<PasteboardItem> itemsFor(const Clip& clip, const ImageStore& imageStore) {
    switch (clip.kind) {
        case ClipKind::text:
        case ClipKind::color:
            return {{{entry(PasteboardType::string, clip.text.value_or(""))}}};
        case ClipKind::rtf: {
            PasteboardItem item;
            if (clip.rtfData) {
                item.entries.push_back(entry(PasteboardType::rtf, bytesOf(*clip.rtfData)));
            }
            item.entries.push_back(entry(PasteboardType::string, clip.text.value_or("")));
            return {item};
        }
        case ClipKind::url: {
            const std::string link = clip.url ? *clip.url : clip.text.value_or("");
            return {{{entry(PasteboardType::url, link), entry(PasteboardType::string, link)}}};
        }
        case ClipKind::image:
            if (clip.imagePath) {
                if (auto image = readImageFile(imageStore, *clip.imagePath)) {
                    return {{{entry(PasteboardType::png, std::move(*image))}}};
                }
            }
            return {};
        case ClipKind::file:
            return fileItems(clip, imageStore);
    }
    return {};
}

}  // namespace

std::int64_t PasteboardWriter::write(const Clip& clip, const ImageStore& imageStore) {
    const std::int64_t count = pasteboard_.write(itemsFor(clip, imageStore));
    recordOwnChange(count);
    return count;
}

void PasteboardWriter::restore(const PasteboardSnapshot& snapshot) {
    recordOwnChange(pasteboard_.restore(snapshot));
}

void PasteboardWriter::recordOwnChange(std::int64_t changeCount) {
    own_.insert(changeCount);
    lastOwnChange_ = changeCount;
    ownerChangesAtLast_ = pasteboard_.ownerChangeCount();
}

bool PasteboardWriter::stillHolds(std::int64_t changeCount) const {
    return changeCount == lastOwnChange_ && pasteboard_.changeCount() == changeCount &&
           pasteboard_.ownerChangeCount() == ownerChangesAtLast_;
}

}  // namespace quillark
