#include "platform/linux/XdgAutostartLoginItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quillark {
namespace {

namespace fs = std::filesystem;

// Callers take errno right after the failed call: building the message may change it.
std::runtime_error failure(const char* what, const std::string& path, int error) {
    return std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const fs::path& dir) : path_((dir / ".autostart-XXXXXX").string()) {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) {
            const int error = errno;
            throw failure("Could not create a file in", dir.string(), error);
        }
    }
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const auto n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                const int error = errno;
                throw failure("Could not write", path_, error);
            }
            done += static_cast<std::size_t>(n);
        }
        // mkstemp makes the file private; an autostart entry is readable like any other.
        if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) {
            const int error = errno;
            throw failure("Could not write", path_, error);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            throw failure("Could not write", path_, error);
        }
    }

    void renameTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            const int error = errno;
            throw failure("Could not write", target.string(), error);
        }
        renamed_ = true;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// The entry switched off by the user counts as absent.
bool switchedOff(const std::string& key, const std::string& value) {
    return (key == "Hidden" && value == "true") ||
           (key == "X-GNOME-Autostart-enabled" && value == "false");
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path autostartDir, std::string desktopID,
                                             std::string displayName, fs::path executable)
    : dir_(std::move(autostartDir)),
      entry_(dir_ / (desktopID + ".desktop")),
      displayName_(std::move(displayName)),
      executable_(std::move(executable)) {}

fs::path XdgAutostartLoginItem::standardDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && *configHome == '/') {
        return fs::path(configHome) / "autostart";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".config/autostart";
}

std::string XdgAutostartLoginItem::execValue(const fs::path& executable) {
    // First the argument quoting of Exec, then the escapes of a string value.
    std::string quoted = "\"";
    for (const char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::string XdgAutostartLoginItem::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           displayName_ +
           "\n"
           "Exec=" +
           execValue(executable_) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItem::Status XdgAutostartLoginItem::status() const {
    std::ifstream in(entry_);
    if (!in) {
        return Status::notRegistered;
    }
    bool inGroup = false;
    bool sawGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        // Entries written on other systems may end their lines with CRLF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto eq = line.find('=');
        if (!inGroup || eq == std::string::npos) {
            continue;
        }
        auto key = line.substr(0, eq);
        auto value = line.substr(eq + 1);
        key.erase(key.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        if (switchedOff(key, value)) {
            return Status::notRegistered;
        }
    }
    return sawGroup ? Status::enabled : Status::notRegistered;
}

void XdgAutostartLoginItem::registerItem() {
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) {
        throw std::runtime_error("Could not create " + dir_.string() + ": " + error.message());
    }
    TemporaryFile file(dir_);
    file.write(entryText());
    file.renameTo(entry_);
}

void XdgAutostartLoginItem::unregisterItem() {
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        throw failure("Could not remove", entry_.string(), error);
    }
}

}  // namespace quillark
