#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quillark {

// The models folder, shared by every copy of a downloader and by whoever
// deletes the models. A deletion stops the downloads first and then empties
// the folder; every write into the folder (making it, creating a file, moving
// one into place, recording a digest) checks that stop under the same lock, so
// nothing of a stopped download lands in the folder after it was emptied.
class ModelFolder {
  public:
    explicit ModelFolder(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path pathOf(const std::string& name) const { return directory_ / name; }

    // Runs `write` under the lock unless `stop` was requested; then throws the
    // cancellation (HttpError) after removing `leftover`, a file this download
    // made that the deletion may have missed.
    void write(std::stop_token stop, const std::function<void()>& write,
               const std::optional<std::filesystem::path>& leftover = std::nullopt);

    // Removes every entry, ignoring errors (an entry that cannot go stays).
    void removeEverything();
    // The sizes of the entries added up; 0 when the folder cannot be listed.
    std::int64_t diskUsage() const;

    // The digest remembered for `name` (64 lowercase hexadecimal digits), if any.
    std::optional<std::string> recordedDigest(const std::string& name) const;
    // Writes the record; called inside `write`, like every write into the folder.
    void recordDigest(const std::string& name, const std::string& sha256);
    void forgetDigest(const std::string& name);

  private:
    std::filesystem::path recordPathOf(const std::string& name) const;

    std::filesystem::path directory_;
    std::mutex mutex_;
};

}  // namespace quillark
