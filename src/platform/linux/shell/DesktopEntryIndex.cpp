#include "platform/linux/shell/DesktopEntryIndex.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>
#include <system_error>

#include "platform/linux/shell/DesktopEntryFile.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

// A folder changed this shortly before it was read may still have been
// changing then (an entry created before its text is written, a change within
// one tick of the file system's coarse clock): it is read again.
constexpr auto kSettleTime = std::chrono::seconds(2);

std::optional<fs::file_time_type> modifiedTime(const fs::path& folder) {
    std::error_code error;
    const auto time = fs::last_write_time(folder, error);
    return error ? std::nullopt : std::optional(time);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A desktop-file id: the path below the applications folder, "/" made "-".
std::string desktopFileID(const fs::path& relative) {
    std::string id = fs::path(relative).replace_extension().string();
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// The id's last reverse-DNS component ("Notes" of "org.example.Notes"), or
// nothing for an id that is not reverse-DNS.
std::string lastComponent(const std::string& id) {
    const auto dot = id.rfind('.');
    return dot == std::string::npos ? std::string() : id.substr(dot + 1);
}

// An entry that is hidden, or has no [Desktop Entry] group, is no entry.
std::optional<DesktopEntryIndex::Entry> parse(const fs::path& file, std::string id) {
    const auto values = DesktopEntryFile::read(file);
    if (!values || values->value("Hidden") == "true") {
        return std::nullopt;
    }
    return DesktopEntryIndex::Entry{
        std::move(id), values->value("Name").value_or(""),
        values->value("StartupWMClass").value_or(""), values->value("Icon").value_or(""),
        DesktopEntryFile::programName(values->value("Exec").value_or(""))};
}

// `file` below `dir` when it lies there: compared as written and with the
// folders' links resolved, never the file's own (a linked entry keeps the id
// of its name).
std::optional<fs::path> below(const fs::path& file, const fs::path& dir) {
    std::error_code error;
    const fs::path given = fs::absolute(file, error).lexically_normal();
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> files = {given};
    std::vector<fs::path> dirs = {fs::absolute(dir, error).lexically_normal()};
    if (const fs::path parent = fs::weakly_canonical(given.parent_path(), error); !error) {
        files.push_back(parent / given.filename());
    }
    if (const fs::path base = fs::weakly_canonical(dir, error); !error) {
        dirs.push_back(base);
    }
    for (const auto& f : files) {
        for (const auto& d : dirs) {
            const fs::path relative = f.lexically_relative(d);
            if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".") {
                return relative;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> applicationDirs)
    : dirs_(std::move(applicationDirs)) {
    reload();
}

std::vector<fs::path> DesktopEntryIndex::standardDirectories() {
    std::vector<fs::path> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        dirs.push_back(fs::path(dataHome) / "applications");
    } else if (home != nullptr) {
        dirs.push_back(fs::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            dirs.push_back(fs::path(dir) / "applications");
        }
        start = end + 1;
    }
    return dirs;
}

void DesktopEntryIndex::reload() {
    entries_.clear();
    stamps_.clear();
    readAt_ = fs::file_time_type::clock::now();
    std::set<std::string> seen;
    for (const auto& dir : dirs_) {
        stamps_.push_back({dir, modifiedTime(dir)});
        std::error_code error;
        fs::recursive_directory_iterator it(dir, error);
        for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            const fs::path& file = it->path();
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                stamps_.push_back({file, modifiedTime(file)});
                continue;
            }
            if (file.extension() != ".desktop" || !it->is_regular_file(typeError)) {
                continue;
            }
            // Subfolders become part of the id: kde/foo.desktop is kde-foo. The
            // path is taken as listed: a linked entry is named by its link.
            std::string id = desktopFileID(file.lexically_relative(dir));
            if (!seen.insert(id).second) {
                continue;
            }
            if (auto entry = parse(file, std::move(id))) {
                entries_.push_back(std::move(*entry));
            }
        }
    }
}

bool DesktopEntryIndex::refresh() {
    if (!changedSinceRead()) {
        return false;
    }
    reload();
    return true;
}

// Adding, removing or renaming an entry changes its folder's time, as does
// making or removing a folder below it; a missing folder that appears has a
// time where it had none.
bool DesktopEntryIndex::changedSinceRead() const {
    for (const auto& stamp : stamps_) {
        // (A time far ahead of the clock is a folder unpacked with its
        // time kept, not one changing: it would be read on every lookup.)
        if (stamp.modified && *stamp.modified > readAt_ - kSettleTime &&
            *stamp.modified < readAt_ + kSettleTime) {
            return true;
        }
        if (modifiedTime(stamp.path) != stamp.modified) {
            return true;
        }
    }
    return false;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entry(const std::string& id) const {
    for (const auto& entry : entries_) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryInFile(const fs::path& file) const {
    if (file.extension() != ".desktop") {
        return std::nullopt;
    }
    std::string id = file.stem().string();
    for (const auto& dir : dirs_) {
        if (const auto relative = below(file, dir)) {
            id = desktopFileID(*relative);
            break;
        }
    }
    return parse(file, std::move(id));
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::find(
    const std::string& windowClass, const std::string& windowInstance) const {
    const auto first = [this](const auto& matches) -> std::optional<Entry> {
        for (const auto& entry : entries_) {
            if (matches(entry)) {
                return entry;
            }
        }
        return std::nullopt;
    };
    for (const auto& name : {windowClass, windowInstance}) {
        if (name.empty()) {
            continue;
        }
        if (auto found = first([&](const Entry& e) { return e.startupWMClass == name; })) {
            return found;
        }
    }
    for (const auto& name : {windowClass, windowInstance}) {
        const std::string wanted = lower(name);
        if (wanted.empty()) {
            continue;
        }
        if (auto found = first([&](const Entry& e) { return lower(e.id) == wanted; })) {
            return found;
        }
        if (auto found =
                first([&](const Entry& e) { return lower(lastComponent(e.id)) == wanted; })) {
            return found;
        }
    }
    if (windowInstance.empty()) {
        return std::nullopt;
    }
    return first([&](const Entry& e) { return e.program == windowInstance; });
}

}  // namespace quillark
