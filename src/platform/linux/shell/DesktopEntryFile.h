#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// The keys of a desktop entry's "[Desktop Entry]" group (application entries
// and autostart entries alike), read so that a file chosen by the user can
// never stall or flood its reader: only a regular file is read, opened
// without blocking, and only up to a bound far above any real entry.
class DesktopEntryFile {
  public:
    static constexpr std::size_t maxBytes = 512 * 1024;

    // Nothing when the file is missing, unreadable, not a regular file (a
    // FIFO or a device named like an entry), larger than maxBytes, or has no
    // "[Desktop Entry]" group.
    static std::optional<DesktopEntryFile> read(const std::filesystem::path& file);
    // The same for text already read. Lines may end with "\n" or "\r\n".
    static std::optional<DesktopEntryFile> parse(std::string_view text);

    // The value of a key of the group as written (string escapes kept), or nothing.
    std::optional<std::string> value(const std::string& key) const;

    // The file name of the program an Exec value runs ("/usr/bin/gedit %U" and
    // "\"/opt/my app/run\" --new" give "gedit" and "run"); empty when there is none.
    static std::string programName(std::string_view exec);

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace quillark
