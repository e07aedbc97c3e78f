/*
 * Guards the models folder: one mutex serialises guarded writes with removeEverything, and the
 * write gate refuses work once a stop is requested. Digests are kept per file as "<name>.sha256",
 * holding 64 lowercase hex digits and a newline. recordedDigest gives nothing for a missing,
 * unreadable or malformed record, which callers take as having no digest.
 */
#include "semantic/ModelFolder.h"

#include <fcntl.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/HttpError.h"
#include "semantic/FileDescriptor.h"

namespace quillark {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordSuffix = ".sha256";

bool isLowerHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::vector<fs::path> entriesOf(const fs::path& directory) {
    std::vector<fs::path> entries;
    std::error_code error;
    // Stops at the first error and keeps what was read; a missing folder gives an empty list.
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

}  // namespace

void ModelFolder::write(std::stop_token stop, const std::function<void()>& write,
                        const std::optional<fs::path>& leftover) {
    // The stop check and the write both run under the lock, so removeEverything can't run between
    // them.
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) {
        if (leftover) {
            std::error_code ignored;
            fs::remove(*leftover, ignored);
        }
        // A refused write surfaces as a cancelled HttpError, the same kind as a stopped transfer.
        throw HttpError(HttpError::Kind::cancelled, "The download was cancelled");
    }
    write();
}

void ModelFolder::removeEverything() {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entriesOf(directory_)) {
        std::error_code ignored;
        // remove_all also clears subdirectories; errors are ignored for each entry.
        fs::remove_all(entry, ignored);
    }
}

std::int64_t ModelFolder::diskUsage() const {
    std::int64_t total = 0;
    for (const auto& entry : entriesOf(directory_)) {
        std::error_code error;
        // file_size fails for directories, so their contents are not counted.
        const auto size = fs::file_size(entry, error);
        if (!error) {
            total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

fs::path ModelFolder::recordPathOf(const std::string& name) const {
    return directory_ / (name + kRecordSuffix);
}

std::optional<std::string> ModelFolder::recordedDigest(const std::string& name) const {
    try {
        FileDescriptor file = FileDescriptor::open(recordPathOf(name), O_RDONLY);
        // Reads at most 65 bytes, the 64 digits and a newline; a longer record keeps 65 characters
        // and fails the digest check.
        std::string text(65, '\0');
        text.resize(file.readFullyAt(text.data(), text.size(), 0));
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (isLowerHexDigest(text)) {
            return text;
        }
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

void ModelFolder::recordDigest(const std::string& name, const std::string& sha256) {
    // O_TRUNC replaces any older record.
    FileDescriptor file = FileDescriptor::open(recordPathOf(name), O_WRONLY | O_CREAT | O_TRUNC);
    const std::string line = sha256 + "\n";
    file.writeAll(line.data(), line.size());
}

void ModelFolder::forgetDigest(const std::string& name) {
    std::error_code ignored;
    fs::remove(recordPathOf(name), ignored);
}

}  // namespace quillark
