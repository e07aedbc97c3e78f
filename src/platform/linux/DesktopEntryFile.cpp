#include "platform/linux/DesktopEntryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillark {
namespace {

// Closes the descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The whole file, or nothing when it is no regular file or exceeds `limit`.
// Opening without blocking keeps a FIFO from waiting for a writer; the type
// is checked on the open descriptor, so a file swapped meanwhile can't slip by.
std::optional<std::string> readBounded(const std::filesystem::path& file, std::size_t limit) {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return text;
        }
        // A file that grows while it is read is held to the same bound.
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The string escapes of a value: \s, \n, \t, \r and \\.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += value[i];
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::read(const std::filesystem::path& file) {
    const auto text = readBounded(file, maxBytes);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view text) {
    DesktopEntryFile entry;
    bool inGroup = false;
    bool sawGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Entries written on other systems may end their lines with CRLF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto eq = line.find('=');
        if (!inGroup || eq == std::string_view::npos || line.front() == '#') {
            continue;
        }
        entry.values_[std::string(trimmed(line.substr(0, eq)))] =
            std::string(trimmed(line.substr(eq + 1)));
    }
    if (!sawGroup) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> DesktopEntryFile::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string DesktopEntryFile::programName(std::string_view exec) {
    // The first argument: a quoted one keeps its spaces and takes \" \` \$ \\ as escapes.
    const std::string line = unescaped(exec);
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return {};
    }
    std::string program;
    if (line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
            }
            program += line[i];
        }
    } else {
        program = line.substr(i, line.find_first_of(" \t", i) - i);
    }
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace quillark
