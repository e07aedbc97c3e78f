#include "platform/RegularFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillark {

RegularFileReader::RegularFileReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
    if (fd_ < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        status_ = Status::notRegular;
        return;
    }
    status_ = Status::opened;
    size_ = static_cast<std::int64_t>(info.st_size);
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::string> RegularFileReader::read(std::size_t limit) {
    if (!opened()) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    while (bytes.size() < limit) {
        const auto wanted = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t n = ::read(fd_, buffer, wanted);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

int RegularFileReader::release() {
    if (!opened()) {
        return -1;
    }
    const int fd = fd_;
    fd_ = -1;
    status_ = Status::cannotOpen;
    return fd;
}

std::optional<std::string> RegularFileReader::readAll(const std::string& path,
                                                      std::size_t maxBytes) {
    RegularFileReader file(path);
    if (!file.opened() || static_cast<std::uint64_t>(file.size()) > maxBytes) {
        return std::nullopt;
    }
    // One byte past the bound tells a file that grew meanwhile.
    auto bytes = file.read(maxBytes + 1);
    if (!bytes || bytes->size() > maxBytes) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace quillark
