#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillark {

// A file named by another program or found in the user's folders, opened for
// reading. Opening never waits (a FIFO without a writer would block open(2)
// forever), and its kind and size are read from the open descriptor, so
// nothing can be swapped in between the check and the read.
class RegularFileReader {
  public:
    enum class Status { opened, cannotOpen, notRegular };

    explicit RegularFileReader(const std::string& path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    Status status() const { return status_; }
    bool opened() const { return status_ == Status::opened; }
    // The size at the open; 0 unless opened.
    std::int64_t size() const { return size_; }

    // At most `limit` more bytes; fewer at the end of the file. None on a
    // read error.
    std::optional<std::string> read(std::size_t limit);
    // Hands the descriptor over to a caller that closes it; -1 unless opened.
    int release();

    // The whole of a regular file of at most `maxBytes`, also when it grows
    // while it is read; none when it is no regular file, larger, or unreadable.
    static std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes);

  private:
    int fd_ = -1;
    Status status_ = Status::cannotOpen;
    std::int64_t size_ = 0;
};

}  // namespace quillark
