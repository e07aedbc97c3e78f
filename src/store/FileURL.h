#pragma once

#include <string>

namespace quillark {

// A file URL for a local path, as a file clip stores it. The path is kept as
// stored; a path ending in "/" names a directory.
class FileURL {
  public:
    explicit FileURL(std::string path);

    const std::string& path() const { return path_; }
    bool isDirectory() const { return !path_.empty() && path_.back() == '/'; }
    // The last component of the path, trailing slashes ignored ("/" for the root).
    std::string lastPathComponent() const;
    // "file://" followed by the percent-encoded path, as text/uri-list carries it.
    std::string absoluteString() const;

    bool operator==(const FileURL&) const = default;

  private:
    std::string path_;
};

}  // namespace quillark
