#include "platform/linux/DesktopEntryIndex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace quillark {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Name, StartupWMClass, Icon and Hidden of the [Desktop Entry] group; a file
// without that group is no entry.
std::optional<DesktopEntryIndex::Entry> parse(const fs::path& file, std::string id) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    DesktopEntryIndex::Entry entry{std::move(id), {}, {}, {}};
    bool inGroup = false;
    bool sawGroup = false;
    bool hidden = false;
    std::string line;
    while (std::getline(in, line)) {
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
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        auto value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Name") {
            entry.name = value;
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Hidden") {
            hidden = value == "true";
        }
    }
    if (hidden || !sawGroup) {
        return std::nullopt;
    }
    return entry;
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
    std::set<std::string> seen;
    for (const auto& dir : dirs_) {
        std::error_code error;
        fs::recursive_directory_iterator it(dir, error);
        for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(error)) {
                continue;
            }
            // Subfolders become part of the id: kde/foo.desktop is kde-foo.
            std::string id = fs::relative(file, dir, error).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) {
                continue;
            }
            if (auto entry = parse(file, std::move(id))) {
                entries_.push_back(std::move(*entry));
            }
        }
    }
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
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(file, error);
    std::string id = file.stem().string();
    for (const auto& dir : dirs_) {
        std::error_code dirError;
        const fs::path base = fs::weakly_canonical(dir, dirError);
        if (error || dirError) {
            continue;
        }
        const fs::path relative = absolute.lexically_relative(base);
        if (!relative.empty() && *relative.begin() != "..") {
            id = fs::path(relative).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            break;
        }
    }
    return parse(file, std::move(id));
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::find(
    const std::string& windowClass, const std::string& windowInstance) const {
    for (const auto& name : {windowClass, windowInstance}) {
        for (const auto& entry : entries_) {
            if (!name.empty() && entry.startupWMClass == name) {
                return entry;
            }
        }
    }
    for (const auto& name : {windowClass, windowInstance}) {
        const std::string wanted = lower(name);
        for (const auto& entry : entries_) {
            if (!wanted.empty() && lower(entry.id) == wanted) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillark
