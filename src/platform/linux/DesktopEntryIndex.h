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
    };

    // Folders searched in order: earlier ones hide entries of the same id in later ones.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> applicationDirs);

    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's applications.
    static std::vector<std::filesystem::path> standardDirectories();

    // The entry whose StartupWMClass is the window's class (or instance), else
    // the one whose id is that name ignoring case.
    std::optional<Entry> find(const std::string& windowClass,
                              const std::string& windowInstance) const;

    // Reads the folders again (applications installed meanwhile).
    void reload();

  private:
    std::vector<std::filesystem::path> dirs_;
    std::vector<Entry> entries_;
};

}  // namespace quillark
