/*
 * Keeps one XDG autostart desktop entry for a program: registerItem writes it, unregisterItem
 * deletes it, and status reads it back through DesktopEntryFile. A write goes to a hidden
 * temporary file in the same autostart directory. That file is renamed over the entry only after
 * its bytes are flushed, so the entry is always either the old file or the complete new one. Every
 * failed system call becomes a std::runtime_error that carries the path and the errno text.
 */
#include "platform/linux/shell/XdgAutostartLoginItem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/linux/shell/DesktopEntryFile.h"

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
    // mkstemp replaces the six X characters of path_ in place, so afterwards path_ names the real
    // file; the leading dot keeps it out of ordinary listings.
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
        // Any exception thrown between creation and renameTo leaves renamed_ false, so the
        // half-written file is deleted here.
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
        // fd_ is cleared before close so the destructor cannot close the descriptor a second time,
        // even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            throw failure("Could not write", path_, error);
        }
    }

    void renameTo(const fs::path& target) {
        // rename replaces an existing entry in one step; the temporary file sits in the same
        // directory, so both names are on one file system.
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

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path autostartDir, std::string desktopID,
                                             std::string displayName, fs::path executable)
    : dir_(std::move(autostartDir)),
      entry_(dir_ / (desktopID + ".desktop")),
      displayName_(std::move(displayName)),
      executable_(std::move(executable)) {}

fs::path XdgAutostartLoginItem::standardDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts. An empty or relative value falls back to HOME, and
    // with no HOME either, the result is /.config/autostart.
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
        // Example: /opt/a$b%x becomes "/opt/a\$b%%x" here, and the loop below doubles the
        // backslash again, giving "/opt/a\\$b%%x".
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
    const auto entry = DesktopEntryFile::read(entry_);
    // Whenever read yields no entry, the item counts as not registered.
    if (!entry) {
        return Status::notRegistered;
    }
    // An entry switched off by the user counts as absent.
    return entry->value("Hidden") == "true" || entry->value("X-GNOME-Autostart-enabled") == "false"
               ? Status::notRegistered
               : Status::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    std::error_code error;
    // create_directories succeeds quietly when the directory already exists.
    fs::create_directories(dir_, error);
    if (error) {
        throw std::runtime_error("Could not create " + dir_.string() + ": " + error.message());
    }
    // Declared here so that its destructor removes the temporary file if write or renameTo throws.
    TemporaryFile file(dir_);
    file.write(entryText());
    file.renameTo(entry_);
}

void XdgAutostartLoginItem::unregisterItem() {
    // A missing entry is not an error, so unregistering twice succeeds.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        throw failure("Could not remove", entry_.string(), error);
    }
}

}  // namespace quillark
