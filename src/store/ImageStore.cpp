#include "store/ImageStore.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace quillark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImages = "Images";
constexpr std::string_view kThumbnails = "Thumbnails";

std::string newUUID() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = static_cast<std::uint32_t>(device());
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
        }
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

// Keeps the system's reason (a full disk, a folder that can't be written),
// which decides whether storing the clip is worth another try.
void writeFile(const fs::path& file, std::string_view bytes) {
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
    }
    if (!out) {
        const std::error_code reason = errno != 0 ? std::error_code(errno, std::generic_category())
                                                  : std::make_error_code(std::errc::io_error);
        throw fs::filesystem_error("Could not write the image file", file, reason);
    }
}

// Written beside the target and renamed into place, so that a reader never
// sees half a file.
void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    fs::path temporary = file;
    temporary += ".tmp";
    try {
        writeFile(temporary, bytes);
        fs::rename(temporary, file);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

// Whether every folder between the root and the file is a folder of its own:
// a link that another program put in its place would take a removal out of
// the store. The file itself may be a link; removing it removes only the link.
bool reachedWithoutLinks(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    for (const fs::path& folder : relative.parent_path()) {
        at /= folder;
        std::error_code error;
        if (fs::symlink_status(at, error).type() != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

}  // namespace

ImageStore::Error::Error(StoreError code)
    : std::runtime_error(code == StoreError::unreadableImage
                             ? "The image data could not be decoded"
                             : "The image could not be encoded as PNG"),
      code_(code) {}

ImageStore::ImageStore(std::filesystem::path rootURL, std::shared_ptr<const ImageCodec> codec)
    : root_(std::move(rootURL)), codec_(std::move(codec)) {}

ImageStore::UnsafePath::UnsafePath()
    : std::invalid_argument("The stored image path is not inside the data folder") {}

bool ImageStore::isConfined(std::string_view relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') {
        return false;
    }
    const fs::path path{std::string(relativePath)};
    for (const fs::path& part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

fs::path ImageStore::fileURL(std::string_view relativePath) const {
    // Stored paths come from the database, which other programs can write:
    // none may reach a file outside the data folder.
    if (!isConfined(relativePath)) {
        throw UnsafePath();
    }
    return root_ / fs::path(std::string(relativePath));
}

void ImageStore::removeFile(std::string_view relativePath) const noexcept {
    const fs::path relative{std::string(relativePath)};
    if (!isConfined(relativePath) || !reachedWithoutLinks(root_, relative)) {
        return;
    }
    std::error_code ignored;
    fs::remove(root_ / relative, ignored);
}

ImageStore::Paths ImageStore::save(std::string_view bytes) const {
    const auto probe = codec_->probe(bytes);
    if (!probe) {
        throw Error(StoreError::unreadableImage);
    }
    const std::string name = newUUID() + ".png";
    Paths paths{std::string(kImages) + "/" + name, std::string(kThumbnails) + "/" + name};
    const fs::path imageFile = fileURL(paths.imagePath);
    const fs::path thumbFile = fileURL(paths.thumbPath);
    fs::create_directories(imageFile.parent_path());
    fs::create_directories(thumbFile.parent_path());
    try {
        const auto image = codec_->decodeFirstFrame(bytes);
        if (!image) {
            throw Error(StoreError::unreadableImage);
        }
        if (probe->format == "png") {
            writeFileAtomically(imageFile, bytes);
        } else {
            // Re-encoded upright, like its thumbnail: the orientation tag of
            // the original format does not survive the trip to PNG.
            writePNG(*image, imageFile);
        }
        const auto thumb = codec_->thumbnail(*image, thumbnailMaxPixelSize);
        if (!thumb) {
            throw Error(StoreError::encodingFailed);
        }
        writePNG(*thumb, thumbFile);
    } catch (...) {
        removeImages(paths.imagePath, paths.thumbPath);
        throw;
    }
    return paths;
}

void ImageStore::writePNG(const ImageCodec::Image& image, const fs::path& file) const {
    const auto png = codec_->encodePng(image);
    if (!png) {
        throw Error(StoreError::encodingFailed);
    }
    writeFile(file, *png);
}

void ImageStore::removeImages(std::string_view imagePath,
                              std::string_view thumbPath) const noexcept {
    removeFile(imagePath);
    removeFile(thumbPath);
}

void ImageStore::deleteFiles(const std::vector<Clip>& clips, std::stop_token stop) const noexcept {
    for (const Clip& clip : clips) {
        if (stop.stop_requested()) {
            return;
        }
        for (const auto* path : {&clip.imagePath, &clip.thumbPath}) {
            if (*path) {
                removeFile(**path);
            }
        }
    }
}

bool ImageStore::hasFile(const std::optional<std::string>& relativePath) const noexcept {
    if (!relativePath) {
        return true;
    }
    std::error_code error;
    return isConfined(*relativePath) && fs::is_regular_file(root_ / fs::path(*relativePath), error);
}

void ImageStore::removeOrphans(fs::file_time_type writtenBefore, const KeptAmong& kept,
                               std::stop_token stop) const {
    for (const std::string_view folder : {kImages, kThumbnails}) {
        if (!reachedWithoutLinks(root_, fs::path(folder) / "entry")) {
            continue;  // its files are somewhere else, and not for this sweep to judge
        }
        std::vector<StoredFile> page;
        std::error_code error;
        // Entries already listed may go while the folder is read on.
        for (fs::directory_iterator it(root_ / folder, error), end;
             !error && it != end && !stop.stop_requested(); it.increment(error)) {
            std::error_code timeError;
            const auto written = fs::last_write_time(it->path(), timeError);
            if (timeError || written >= writtenBefore) {
                continue;
            }
            page.push_back({std::string(folder) + "/" + it->path().filename().string(), written});
            if (page.size() == orphanPageSize) {
                removeUnkept(page, kept);
                page.clear();
            }
        }
        if (stop.stop_requested()) {
            return;
        }
        removeUnkept(page, kept);
    }
}

void ImageStore::removeUnkept(const std::vector<StoredFile>& page, const KeptAmong& kept) const {
    if (page.empty()) {
        return;
    }
    const std::set<std::string> named = kept(page);
    for (const StoredFile& file : page) {
        if (named.count(file.path) == 0) {
            std::error_code ignored;
            fs::remove_all(root_ / file.path, ignored);
        }
    }
}

}  // namespace quillark
