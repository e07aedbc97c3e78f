#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillark {

// The installed applications' desktop entries, to name an application by its
// window class: the desktop-file id is the application's identity on Linux.
class DesktopEntryIndex {
  public:
    struct Entry {
        std::string id;  // "org.gnome.TextEditor" for org.gnome.TextEditor.desktop
        std::string name;
        std::string startupWMClass;
        std::string icon;     // a theme icon name or an absolute file path; may be empty
        std::string program;  // the file name of the program Exec runs; may be empty
    };

    // Folders searched in order: earlier ones hide entries of the same id in later ones.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> applicationDirs);

    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's applications.
    static std::vector<std::filesystem::path> standardDirectories();

    // The entry of a window with this WM_CLASS, matched the way desktop shells
    // match windows to their entries, each rule tried on every entry before
    // the next: StartupWMClass equal to the class (then the instance); the id,
    // or its last reverse-DNS component ("Notes" of "org.example.Notes"),
    // equal to the class (then the instance) ignoring case; the file name of
    // the Exec program equal to the instance.
    std::optional<Entry> find(const std::string& windowClass,
                              const std::string& windowInstance) const;

    // The entry with this desktop-file id.
    std::optional<Entry> entry(const std::string& id) const;

    // The entry in `file`, wherever it lies, with the id the file has in
    // these folders (its path below the folder, "/" made "-", the file itself
    // taken as named even when it is a link), or its file name when it lies
    // outside them. Nothing when it is no readable entry.
    std::optional<Entry> entryInFile(const std::filesystem::path& file) const;

    // Reads the folders again (applications installed meanwhile).
    void reload();
    // Reads the folders again when an entry may have come, gone or been
    // renamed there since they were read; tells whether it did. Costs a look
    // at each folder, not at each entry: cheap enough for every lookup.
    bool refresh();

  private:
    // When a folder (or one below it) was last changed; nothing while it is missing.
    struct FolderStamp {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;
    };

    bool changedSinceRead() const;

    std::vector<std::filesystem::path> dirs_;
    std::vector<Entry> entries_;
    std::vector<FolderStamp> stamps_;
    std::filesystem::file_time_type readAt_;
};

}  // namespace quillark
