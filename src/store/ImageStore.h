#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ImageCodec.h"
#include "store/Clip.h"

namespace quillark {

// The image files of image clips, outside the database: "Images/<UUID>.png"
// and "Thumbnails/<UUID>.png" under the data folder, the paths stored in the
// clip row relative to it. A plain value, safe to use from any thread.
class ImageStore {
  public:
    enum class StoreError { unreadableImage, encodingFailed };

    class Error : public std::runtime_error {
      public:
        explicit Error(StoreError code);
        StoreError code() const { return code_; }

      private:
        StoreError code_;
    };

    // A stored path that would leave the data folder (absolute, or with a
    // ".." component).
    class UnsafePath : public std::invalid_argument {
      public:
        UnsafePath();
    };

    struct Paths {
        std::string imagePath;
        std::string thumbPath;
    };

    static constexpr int thumbnailMaxPixelSize = 256;
    // The largest image a capture takes in, from the clipboard or from a
    // copied file; nothing larger is ever stored, so nothing larger is read
    // back for recognition or embedding either.
    static constexpr std::int64_t maxSourceBytes = 50'000'000;

    ImageStore(std::filesystem::path rootURL, std::shared_ptr<const ImageCodec> codec);

    const std::filesystem::path& rootURL() const { return root_; }
    // The file a stored relative path names. Throws UnsafePath for an empty
    // or absolute path or one with a ".." component: such a path is never
    // read or removed.
    std::filesystem::path fileURL(std::string_view relativePath) const;
    // Whether a stored path stays inside the root (see fileURL).
    static bool isConfined(std::string_view relativePath);

    // Stores one image (PNG bytes as they are, any other format re-encoded as
    // an upright PNG of its first frame) and its thumbnail. Throws Error or a
    // filesystem error; on failure no file of this call is left behind.
    Paths save(std::string_view bytes) const;
    // Encodes `image` as a PNG file at `file`. Throws Error or a filesystem error.
    void writePNG(const ImageCodec::Image& image, const std::filesystem::path& file) const;
    // Removes both files; failures (a missing file) and unsafe paths are
    // ignored. Neither this nor the removals below go through a linked folder.
    void removeImages(std::string_view imagePath, std::string_view thumbPath) const noexcept;
    // Removes the image and thumbnail files of every clip; never fails. Stops
    // early once `stop` is requested: what it leaves is no clip's any more,
    // and the sweep of unused files takes it.
    void deleteFiles(const std::vector<Clip>& clips, std::stop_token stop = {}) const noexcept;
    // Whether the file a stored path names is there (true when none is
    // named); a path that would leave the data folder counts as missing.
    bool hasFile(const std::optional<std::string>& relativePath) const noexcept;
    // An entry of "Images" or "Thumbnails": its relative path and when it
    // was last written.
    struct StoredFile {
        std::string path;
        std::filesystem::file_time_type written;
    };
    // Of the entries given, the paths of those to keep: some clip still names
    // them, or they may belong to another history.
    using KeptAmong = std::function<std::set<std::string>(const std::vector<StoredFile>& files)>;
    // How many entries `removeOrphans` asks about at a time.
    static constexpr std::size_t orphanPageSize = 256;
    // Removes every entry of "Images" and "Thumbnails" last written before
    // `writtenBefore` that `kept` does not name, asking it about a page of
    // entries at a time while the folders are read. Its answer must be the
    // whole truth for those older files: every image saved before
    // `writtenBefore` belongs to a committed clip or to none. Younger files are
    // left to whoever may be saving one whose row is not committed yet. Ends
    // early when `stop` is requested; throws what `kept` throws, and then
    // removes nothing more.
    void removeOrphans(std::filesystem::file_time_type writtenBefore, const KeptAmong& kept,
                       std::stop_token stop = {}) const;

  private:
    // Removes the file of a confined path; anything else is left alone.
    void removeFile(std::string_view relativePath) const noexcept;
    // Removes the entries of `page` that `kept` does not name.
    void removeUnkept(const std::vector<StoredFile>& page, const KeptAmong& kept) const;

    std::filesystem::path root_;
    std::shared_ptr<const ImageCodec> codec_;
};

}  // namespace quillark
