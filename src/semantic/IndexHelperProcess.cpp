/*
 * Runs the child side of the index helper. It reads request lines from its input and writes one
 * reply line for each, in order, to a private reply descriptor until the input ends. runHelper
 * sets up the descriptors, the SIGPIPE handling and an orphan watch, then calls serve, which reads
 * through LineReader and passes each line to handle. handle decodes the request, reads the image
 * file, and runs either text recognition or the image embedder (created on the first image
 * request); every failure becomes an error reply.
 */
#include "semantic/IndexHelperProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "platform/RegularFileReader.h"
#include "semantic/EmbedError.h"
#include "semantic/IndexHelperOrphanWatch.h"
#include "semantic/IndexHelperProtocol.h"
#include "semantic/LlamaEmbedder.h"
#include "store/ImageStore.h"

namespace quillark {

namespace {

// Reads lines from a descriptor: the line feed and a carriage return before it
// are dropped, a last line without a line feed still counts, and a line longer
// than the limit is reported as such (its bytes are skipped).
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    struct Line {
        std::string text;
        bool tooLong = false;
    };

    // Example with limit L: once the buffer passes L bytes with no line feed, it is discarded and
    // the line is marked too long. Reading goes on, still discarding, until a line feed arrives.
    // The line then comes back with empty text and tooLong set, and any bytes after the line feed
    // are kept.
    std::optional<Line> next() {
        bool tooLong = false;
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                Line line{buffer_.substr(0, end), tooLong || end > kMaxRequestLineBytes};
                buffer_.erase(0, end + 1);
                return finish(std::move(line));
            }
            if (buffer_.size() > kMaxRequestLineBytes) {
                tooLong = true;
                buffer_.clear();
            }
            // At end of input or on a read error, an unterminated rest still comes back as the
            // last line. A skipped overlong line is reported even when nothing is left in the
            // buffer.
            if (!fill()) {
                if (buffer_.empty() && !tooLong) {
                    return std::nullopt;
                }
                Line line{std::move(buffer_), tooLong};
                buffer_.clear();
                return finish(std::move(line));
            }
        }
    }

  private:
    static Line finish(Line line) {
        if (line.tooLong) {
            line.text.clear();
        } else if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
        }
        return line;
    }

    // Retries on EINTR; end of input or any other error returns false.
    bool fill() {
        std::array<char, 64 * 1024> chunk;
        for (;;) {
            ssize_t n = ::read(fd_, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            buffer_.append(chunk.data(), static_cast<std::size_t>(n));
            return true;
        }
    }

    int fd_;
    std::string buffer_;
};

class LlamaImageEmbedder final : public IndexHelperProcess::ImageEmbedder {
  public:
    LlamaImageEmbedder(const std::string& textModelPath, std::string visionEncoderPath, Log& log)
        : embedder_(textModelPath, log), visionEncoderPath_(std::move(visionEncoderPath)) {}

    std::vector<float> embedImage(std::string_view encodedImage) override {
        return embedder_.embedImage(encodedImage, visionEncoderPath_);
    }

  private:
    LlamaEmbedder embedder_;
    std::string visionEncoderPath_;
};

// Loops over partial writes. Because SIGPIPE is ignored, writing to a client that has gone fails
// here and drops the rest of the reply, instead of ending the process.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // The client has gone; it will close our input too.
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

IndexHelperProcess::IndexHelperProcess(std::string textModelPath, std::string visionEncoderPath,
                                       TextRecognizer& recognizer,
                                       ImageEmbedderFactory makeEmbedder, const ImageCodec* codec)
    : textModelPath_(std::move(textModelPath)),
      visionEncoderPath_(std::move(visionEncoderPath)),
      recognizer_(recognizer),
      makeEmbedder_(std::move(makeEmbedder)) {
    if (codec != nullptr) {
        fileCheck_.emplace(*codec);
    }
}

// Every request gets a reply: an unknown op, a decoding error or any exception becomes an error
// reply. The reply is reset first, so no half-filled field goes out with the error.
std::string IndexHelperProcess::handle(std::string_view line) {
    IndexHelperResponse reply;
    try {
        const IndexHelperRequest request = decodeRequest(line);
        if (request.op == "ocr") {
            reply.text = recognizer_.recognizeImage(readImageFile(request.path));
        } else if (request.op == "image") {
            const std::string image = readImageFile(request.path);
            if (!embedder_) {
                // A failed creation leaves it absent, so the next request tries again.
                embedder_ = makeEmbedder_(textModelPath_, visionEncoderPath_);
            }
            reply.vector = embedder_->embedImage(image);
        } else {
            reply.error = "Unknown request " + request.op;
        }
    } catch (const std::exception& e) {
        reply = IndexHelperResponse{};
        reply.error = e.what();
    } catch (...) {
        reply = IndexHelperResponse{};
        reply.error = "Unknown failure";
    }
    // If even encoding fails, a fixed reply goes out instead.
    try {
        return encodeResponse(reply);
    } catch (...) {
        return std::string(kEncodingFailureReply);
    }
}

// Without a codec, reads the whole regular file up to ImageStore::maxSourceBytes. Getting no bytes
// back becomes an EmbedError.
std::string IndexHelperProcess::readImageFile(const std::string& path) const {
    if (fileCheck_) {
        return fileCheck_->read(path);
    }
    std::optional<std::string> bytes =
        RegularFileReader::readAll(path, static_cast<std::size_t>(ImageStore::maxSourceBytes));
    if (!bytes) {
        throw EmbedError("Can't read the image");
    }
    return std::move(*bytes);
}

// A too-long line is answered with an error without being decoded, so the client still gets one
// reply per line it sent.
void IndexHelperProcess::serve(int inputFd, int replyFd) {
    LineReader reader(inputFd);
    while (std::optional<LineReader::Line> line = reader.next()) {
        std::string reply;
        if (line->tooLong) {
            IndexHelperResponse tooLong;
            tooLong.error =
                "The request is longer than " + std::to_string(kMaxRequestLineBytes) + " bytes";
            reply = encodeResponse(tooLong);
        } else {
            reply = handle(line->text);
        }
        reply += '\n';
        writeAll(replyFd, reply);
    }
}

// F_DUPFD_CLOEXEC gives the lowest free descriptor from 3 up, closed in any program this process
// executes. The wrong number of model paths returns 2, after the redirection has already been
// done. The watch lives exactly as long as serve runs.
int IndexHelperProcess::runHelper(const std::vector<std::string>& paths, TextRecognizer& recognizer,
                                  ImageEmbedderFactory makeEmbedder, const ImageCodec* codec) {
    // Replies go to a private copy of standard output; the real descriptor 1
    // becomes standard error, so nothing a library prints can land between
    // two replies.
    const int replyFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (paths.size() != 2) {
        return 2;
    }
    // A reply written after the client has gone must fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    IndexHelperProcess helper(paths[0], paths[1], recognizer, std::move(makeEmbedder), codec);
    const IndexHelperOrphanWatch watch(STDIN_FILENO, replyFd);
    helper.serve(STDIN_FILENO, replyFd);
    // fcntl returns -1 when the copy failed.
    if (replyFd >= 0) {
        ::close(replyFd);
    }
    return 0;
}

// The factory keeps log by reference, so log must outlive the factory and every embedder it makes.
IndexHelperProcess::ImageEmbedderFactory IndexHelperProcess::defaultImageEmbedderFactory(Log& log) {
    return [&log](const std::string& textModelPath,
                  const std::string& visionEncoderPath) -> std::unique_ptr<ImageEmbedder> {
        return std::make_unique<LlamaImageEmbedder>(textModelPath, visionEncoderPath, log);
    };
}

}  // namespace quillark
