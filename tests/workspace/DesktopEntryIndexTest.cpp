#include "platform/linux/DesktopEntryIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

void entry(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
}

TEST(DesktopEntryIndexTest, NamesApplicationsByTheirWindowClass) {
    test::TempDir home;
    test::TempDir system;
    entry(system.path() / "org.keepassxc.KeePassXC.desktop",
          "Name=KeePassXC\nStartupWMClass=KeePassXC\n");
    entry(system.path() / "org.gnome.TextEditor.desktop",
          "Name=Text Editor\n[Desktop Action new]\nName=New Window\nStartupWMClass=wrong\n");
    entry(system.path() / "firefox.desktop", "Name=Firefox\n");
    entry(system.path() / "kde" / "konsole.desktop", "Name=Konsole\nStartupWMClass=konsole\n");
    entry(system.path() / "gone.desktop", "Name=Gone\nStartupWMClass=Gone\nHidden=true\n");
    entry(system.path() / "editor.desktop", "Name=System Editor\nStartupWMClass=Editor\n");
    entry(home.path() / "editor.desktop", "Name=My Editor\nStartupWMClass=Editor\n");
    std::ofstream(system.path() / "notes.txt") << "StartupWMClass=notes\n";

    const DesktopEntryIndex index({home.path(), system.path(), "/nonexistent"});
    struct Case {
        std::string windowClass;
        std::string instance;
        std::optional<std::string> id;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"KeePassXC", "keepassxc", "org.keepassxc.KeePassXC", "KeePassXC"},
        {"Org.gnome.TextEditor", "org.gnome.TextEditor", "org.gnome.TextEditor", "Text Editor"},
        {"firefox", "Navigator", "firefox", "Firefox"},    // by file name, any case
        {"Konsole", "konsole", "kde-konsole", "Konsole"},  // by instance; subfolder in the id
        {"Editor", "editor", "editor", "My Editor"},       // the user's entry hides the system's
        {"Gone", "gone", std::nullopt, ""},                // a hidden entry is no entry
        {"wrong", "wrong", std::nullopt, ""},              // keys of other groups do not count
        {"notes", "notes", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowClass);
        const auto found = index.find(c.windowClass, c.instance);
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.id);
            EXPECT_EQ(found->name, c.name);
        }
    }
}

}  // namespace
}  // namespace quillark
