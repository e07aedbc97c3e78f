#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/AppDatabase.h"
#include "store/Clip.h"

namespace quillark::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDirectory {
  public:
    TempDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillark-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A whole-millisecond instant, so clips read back compare equal.
inline Date at(std::int64_t milliseconds) {
    return Date(std::chrono::milliseconds(1'700'000'000'000 + milliseconds));
}

inline Clip textClip(const std::string& text, Date lastUsed, std::int64_t byteSize = 10) {
    Clip clip;
    clip.createdAt = lastUsed;
    clip.lastUsedAt = lastUsed;
    clip.kind = ClipKind::text;
    clip.text = text;
    clip.contentHash = "hash:" + text;
    clip.byteSize = byteSize;
    return clip;
}

inline Clip insert(AppDatabase& database, Clip clip) {
    return database.writer().write(
        [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
}

}  // namespace quillark::test
