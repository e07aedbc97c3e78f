#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quillark {

// An open POSIX file, closed when the object goes. Every failure is thrown as
// std::system_error whose text names the file.
class FileDescriptor {
  public:
    // `flags` as for open(2); O_CLOEXEC is always added so that the index
    // helper child never inherits a model file.
    static FileDescriptor open(const std::filesystem::path& path, int flags, mode_t mode = 0644);

    FileDescriptor() = default;
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Closes now; errors of the close are ignored.
    void close() noexcept;

    // Moves to the end and returns that position.
    std::uint64_t seekToEnd();
    // Cuts or extends (with zeros) the file to `size`; the position is left alone.
    void truncate(std::uint64_t size);
    void seekTo(std::uint64_t position);
    // Writes everything at the current position.
    void writeAll(const char* data, std::size_t size);
    void writeAllAt(const char* data, std::size_t size, std::uint64_t position);
    // Reads at the current position; 0 only at the end of the file.
    std::size_t read(char* data, std::size_t size);
    // Reads up to `size` bytes at `position`, fewer only where the file ends.
    std::size_t readFullyAt(char* data, std::size_t size, std::uint64_t position);

  private:
    FileDescriptor(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    [[noreturn]] void fail(const char* action) const;

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace quillark
