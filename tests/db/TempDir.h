/*
 * Owns a uniquely named scratch folder that mkdtemp creates under the system temp folder and that
 * is deleted with its contents on destruction; copying is disabled, so there is a single owner
 * that removes it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillark::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillark-db-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        // Owner rights are added back on the top folder before removal, and every error goes to
        // ignored, so the destructor does not throw.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace quillark::test
