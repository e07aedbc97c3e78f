#include "semantic/ImageFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "semantic/EmbedError.h"
#include "semantic/MediaSniffer.h"
#include "store/ImageStore.h"

namespace quillark {
namespace {

class OpenFile {
  public:
    // Without blocking: opening a FIFO for reading would otherwise wait for a
    // writer. The checks then run on the open descriptor, so nothing can be
    // swapped in between.
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

  private:
    int fd_;
};

std::string readStart(int fd, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd, bytes.data() + done, limit - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

void ImageFileCheck::check(const std::string& path) const {
    const OpenFile file(path);
    if (file.fd() < 0) {
        throw EmbedError("Can't open the image");
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw EmbedError("Not a regular file");
    }
    if (info.st_size > ImageStore::maxSourceBytes) {
        throw EmbedError("The image file is too large (" + std::to_string(info.st_size) +
                         " bytes)");
    }
    const std::string head = readStart(
        file.fd(), std::min<std::size_t>(
                       headerBytes, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
    const auto probe = codec_.probe(head);
    if (!probe) {
        const std::span<const std::uint8_t> start(
            reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        throw EmbedError(isAudioOrVideoHeader(start) ? "Not an image" : "Can't read the image");
    }
    if (probe->width <= 0 || probe->height <= 0) {
        throw EmbedError("Can't read the image's size");
    }
    if (!ImageCodec::withinPixelBudget(*probe)) {
        throw EmbedError("The image is too large (" + std::to_string(probe->width) + " x " +
                         std::to_string(probe->height) + " pixels)");
    }
}

}  // namespace quillark
