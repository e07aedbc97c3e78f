/*
 * Checks DesktopEntryIndex against temporary folders of desktop files, built fresh in each test.
 * The first test matches windows to entries by window class and instance. The second looks entries
 * up by id and by file path. The folder list is ordered, and the expectations show that an entry
 * in an earlier folder hides a same-named one in a later folder.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders so that entries in subfolders such as kde/ can be written, then
// prefixes the body with the entry group header and Type=Application.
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
    // Has the matching key but not the .desktop extension, so the "notes" case expects no match.
    std::ofstream(system.path() / "notes.txt") << "StartupWMClass=notes\n";

    // home comes before system, so home's editor.desktop wins; the missing folder is expected not
    // to stop the index from being built.
    const DesktopEntryIndex index({home.path(), system.path(), "/nonexistent"});
    struct Case {
        std::string windowClass;
        std::string instance;
        std::optional<std::string> id;
        std::string name;
    };
    // Each case gives the class and instance a window reports; a nullopt id means no entry may be
    // found, and then name goes unchecked.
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
        // On a mismatch ASSERT_EQ ends the whole test, which also keeps *c.id from being read when
        // it is empty.
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.id);
            EXPECT_EQ(found->name, c.name);
        }
    }
}

TEST(DesktopEntryIndexTest, FindsEntriesByIdAndByFile) {
    test::TempDir home;
    test::TempDir elsewhere;
    entry(home.path() / "org.gnome.TextEditor.desktop",
          "Name=Text Editor\nIcon=org.gnome.TextEditor\n");
    entry(home.path() / "kde" / "konsole.desktop", "Name=Konsole\nIcon=/opt/konsole.png\n");
    entry(elsewhere.path() / "tool.desktop", "Name=Tool\n");
    entry(elsewhere.path() / "gone.desktop", "Name=Gone\nHidden=true\n");
    // Written without entry(), so the file lacks the [Desktop Entry] group.
    std::ofstream(elsewhere.path() / "plain.desktop") << "Name=Plain\n";
    std::ofstream(elsewhere.path() / "tool.txt") << "[Desktop Entry]\nName=Text\n";

    // Only home is indexed, so every file under elsewhere lies outside the index's folders.
    const DesktopEntryIndex index({home.path()});
    const auto editor = index.entry("org.gnome.TextEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "Text Editor");
    EXPECT_EQ(editor->icon, "org.gnome.TextEditor");
    EXPECT_FALSE(index.entry("org.gnome.texteditor"));  // ids are exact
    // The subfolder joins the id with a dash, e.g. kde/konsole.desktop becomes "kde-konsole".
    EXPECT_EQ(index.entry("kde-konsole")->icon, "/opt/konsole.png");

    struct Case {
        fs::path file;
        std::optional<std::string> id;
    };
    // The ".." path is expected to resolve to the same indexed file and so give that file's id.
    const std::vector<Case> cases = {
        {home.path() / "kde" / "konsole.desktop", "kde-konsole"},  // the id it has in the index
        {home.path() / "kde" / ".." / "org.gnome.TextEditor.desktop", "org.gnome.TextEditor"},
        {elsewhere.path() / "tool.desktop", "tool"},  // outside the folders: its file name
        {elsewhere.path() / "gone.desktop", std::nullopt},
        {elsewhere.path() / "plain.desktop", std::nullopt},  // no entry group
        {elsewhere.path() / "tool.txt", std::nullopt},
        {elsewhere.path() / "missing.desktop", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const auto found = index.entryInFile(c.file);
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.id);
        }
    }
}

}  // namespace
}  // namespace quillark
