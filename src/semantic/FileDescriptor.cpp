/*
 * Wraps a POSIX descriptor with move-only ownership. open() retries on EINTR and adds O_CLOEXEC;
 * every later call either completes or throws std::system_error through fail(), which reads errno
 * and names the file. The write loops resume after partial writes and interrupted calls until
 * every byte is out, and readFullyAt does the same for reads but stops at end of file.
 */
#include "semantic/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace quillark {

FileDescriptor FileDescriptor::open(const std::filesystem::path& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // The object is built even after a failed open, so fail() can name the path; fd_ stays -1 and
    // nothing is closed.
    FileDescriptor file(fd, path);
    if (fd < 0) {
        file.fail("open");
    }
    return file;
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without the self check, close() would shut the very descriptor about to be taken.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void FileDescriptor::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        // Setting -1 makes a second close, and the destructor after it, do nothing.
        fd_ = -1;
    }
}

std::uint64_t FileDescriptor::seekToEnd() {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        fail("find the end of");
    }
    return static_cast<std::uint64_t>(end);
}

void FileDescriptor::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        fail("resize");
    }
}

void FileDescriptor::seekTo(std::uint64_t position) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        fail("move within");
    }
}

void FileDescriptor::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileDescriptor::writeAllAt(const char* data, std::size_t size, std::uint64_t position) {
    while (size > 0) {
        // pwrite leaves the file position alone, so the offset advances by hand: writing 10 bytes
        // at 100 with 4 written continues as 6 bytes at 104.
        const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(position));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        position += static_cast<std::uint64_t>(written);
    }
}

std::size_t FileDescriptor::read(char* data, std::size_t size) {
    // Retries only on EINTR; a short count is returned as it is.
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            fail("read");
        }
    }
}

std::size_t FileDescriptor::readFullyAt(char* data, std::size_t size, std::uint64_t position) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got =
            ::pread(fd_, data + total, size - total, static_cast<off_t>(position + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("read");
        }
        // Zero means end of file, so the total falls short of size: asking 100 bytes at 950 of a
        // 1000-byte file gives 50.
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void FileDescriptor::fail(const char* action) const {
    // errno is saved first because building the message may change it.
    const int error = errno;
    throw std::system_error(error, std::generic_category(),
                            std::string("Can't ") + action + " " + path_.filename().string());
}

}  // namespace quillark
