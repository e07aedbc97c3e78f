#include "platform/linux/shell/DesktopEntryIndex.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/linux/shell/DesktopEntryFile.h"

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
    // No StartupWMClass: found by the last part of the id, or by the program Exec runs.
    entry(system.path() / "org.example.Jotter.desktop", "Name=Jotter\nExec=jotter-app %U\n");
    entry(system.path() / "tools.desktop",
          "Name=Tools\nExec=\"/opt/My Tools/bin/toolbox\" --new-window\n");
    // StartupWMClass wins over an id that also fits.
    entry(system.path() / "org.example.Viewer.desktop", "Name=New Viewer\n");
    entry(system.path() / "viewer-classic.desktop", "Name=Classic Viewer\nStartupWMClass=Viewer\n");
    // CRLF line ends, as written on other systems.
    std::ofstream(system.path() / "org.example.Paint.desktop")
        << "[Desktop Entry]\r\nName=Paint\r\nStartupWMClass=paint-main\r\n";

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
        {"Jotter", "jotter", "org.example.Jotter", "Jotter"},  // last part of the id, any case
        {"Jotter-app", "jotter-app", "org.example.Jotter", "Jotter"},  // the Exec program
        {"Toolbox", "toolbox", "tools", "Tools"},  // a quoted Exec path with a space
        {"Viewer", "viewer", "viewer-classic", "Classic Viewer"},
        {"Paint", "paint-main", "org.example.Paint", "Paint"},
        {"Example", "example", std::nullopt, ""},  // other parts of an id do not count
        {"", "", std::nullopt, ""},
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

TEST(DesktopEntryIndexTest, FindsEntriesByIdAndByFile) {
    test::TempDir home;
    test::TempDir elsewhere;
    entry(home.path() / "org.gnome.TextEditor.desktop",
          "Name=Text Editor\nIcon=org.gnome.TextEditor\n");
    entry(home.path() / "kde" / "konsole.desktop", "Name=Konsole\nIcon=/opt/konsole.png\n");
    entry(elsewhere.path() / "tool.desktop", "Name=Tool\n");
    entry(elsewhere.path() / "gone.desktop", "Name=Gone\nHidden=true\n");
    std::ofstream(elsewhere.path() / "plain.desktop") << "Name=Plain\n";
    std::ofstream(elsewhere.path() / "tool.txt") << "[Desktop Entry]\nName=Text\n";

    const DesktopEntryIndex index({home.path()});
    const auto editor = index.entry("org.gnome.TextEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "Text Editor");
    EXPECT_EQ(editor->icon, "org.gnome.TextEditor");
    EXPECT_FALSE(index.entry("org.gnome.texteditor"));  // ids are exact
    EXPECT_EQ(index.entry("kde-konsole")->icon, "/opt/konsole.png");

    struct Case {
        fs::path file;
        std::optional<std::string> id;
    };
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

// A desktop entry may be a link (the usual way an application installed
// elsewhere shows up); a link's id is its own name. Files that are no regular
// file, or far too large, are passed over without blocking or reading them.
TEST(DesktopEntryIndexTest, LinkedEntriesKeepTheirOwnNameAndSpecialFilesAreNeverRead) {
    test::TempDir apps;
    test::TempDir opt;
    entry(opt.path() / "x" / "x.desktop", "Name=X Tool\n");
    fs::create_symlink(opt.path() / "x" / "x.desktop", apps.path() / "org.example.XTool.desktop");
    fs::create_directories(apps.path() / "vendor");
    fs::create_symlink(opt.path() / "x" / "x.desktop", apps.path() / "vendor" / "xt.desktop");
    ASSERT_EQ(::mkfifo((apps.path() / "fifo.desktop").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", apps.path() / "zero.desktop");
    {
        std::ofstream big(apps.path() / "big.desktop");
        big << "[Desktop Entry]\nName=Big\n";
        big << "X-Padding=" << std::string(DesktopEntryFile::maxBytes, 'x') << "\n";
    }

    const DesktopEntryIndex index({apps.path()});
    ASSERT_TRUE(index.entry("org.example.XTool"));
    EXPECT_EQ(index.entry("org.example.XTool")->name, "X Tool");
    EXPECT_TRUE(index.entry("vendor-xt"));
    EXPECT_EQ(index.find("XTool", "xtool")->id, "org.example.XTool");
    EXPECT_FALSE(index.entry("fifo"));
    EXPECT_FALSE(index.entry("zero"));
    EXPECT_FALSE(index.entry("big"));

    struct Case {
        fs::path file;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {apps.path() / "org.example.XTool.desktop", "org.example.XTool"},
        {apps.path() / "vendor" / "xt.desktop", "vendor-xt"},
        {opt.path() / "x" / "x.desktop", "x"},  // the target itself lies outside
        {apps.path() / "fifo.desktop", std::nullopt},
        {apps.path() / "zero.desktop", std::nullopt},
        {apps.path() / "big.desktop", std::nullopt},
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

// Entries come, are written after their file was made, go, and folders
// appear while the index is in use; what reads the index again is the only
// way it learns of them.
TEST(DesktopEntryIndexTest, RefreshReadsTheFoldersAgainWhenAnEntryMayHaveChanged) {
    test::TempDir root;
    const fs::path home = root.path() / "home" / "applications";
    const fs::path system = root.path() / "system";
    entry(system / "org.xfce.mousepad.desktop", "Name=Mousepad\nStartupWMClass=Mousepad\n");
    // As if the folders were last changed long before: nothing is still settling.
    const auto age = [&] {
        for (const auto& dir : {home, system, system / "snap"}) {
            std::error_code error;
            fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::minutes(5),
                                error);
        }
    };
    age();
    DesktopEntryIndex index({home, system});
    const auto idOf = [&](const std::string& windowClass) {
        const auto found = index.find(windowClass, {});
        return found ? found->id : std::string();
    };
    EXPECT_FALSE(index.refresh());

    entry(system / "keepassxc_keepassxc.desktop", "Name=KeePassXC\nStartupWMClass=KPSnapTest\n");
    EXPECT_EQ(idOf("KPSnapTest"), "");
    age();
    EXPECT_TRUE(index.refresh());
    EXPECT_EQ(idOf("KPSnapTest"), "keepassxc_keepassxc");
    EXPECT_FALSE(index.refresh());

    // A folder made below, with a file read between its making and the
    // writing of its text.
    fs::create_directories(system / "snap");
    std::ofstream later(system / "snap" / "org.example.Later.desktop");
    EXPECT_TRUE(index.refresh());
    EXPECT_EQ(idOf("Later"), "");
    later << "[Desktop Entry]\nName=Later\nStartupWMClass=Later\n";
    later.close();
    EXPECT_TRUE(index.refresh());
    EXPECT_EQ(idOf("Later"), "snap-org.example.Later");

    // A folder missing until now, and an entry removed.
    entry(home / "org.xfce.mousepad.desktop", "Name=My Mousepad\nStartupWMClass=Mousepad\n");
    fs::remove(system / "keepassxc_keepassxc.desktop");
    age();
    EXPECT_TRUE(index.refresh());
    EXPECT_EQ(index.find("Mousepad", {})->name, "My Mousepad");
    EXPECT_EQ(idOf("KPSnapTest"), "");
    EXPECT_FALSE(index.refresh());
}

TEST(DesktopEntryFileTest, ReadsTheEntryGroupWhateverTheLineEnds) {
    const auto entry = DesktopEntryFile::parse(
        "# comment\r\n[Desktop Entry]\r\nName = Text Editor \r\nExec=gedit %U\r\n"
        "[Desktop Action new]\r\nName=New Window\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Text Editor");
    EXPECT_EQ(entry->value("Exec"), "gedit %U");
    EXPECT_FALSE(entry->value("Icon"));
    EXPECT_FALSE(DesktopEntryFile::parse("Name=No group\n"));
    EXPECT_FALSE(DesktopEntryFile::parse("[Desktop Entry] \nName=Wrong header\n"));
    EXPECT_TRUE(DesktopEntryFile::parse("[Desktop Entry]"));  // no final line end
}

TEST(DesktopEntryFileTest, NamesTheProgramAnExecLineRuns) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"gedit %U", "gedit"},
        {"/usr/bin/gedit --new-window %U", "gedit"},
        {"  /usr/bin/gedit", "gedit"},
        {R"("/opt/My Tools/bin/toolbox" --new)", "toolbox"},
        {R"("/opt/a\\\"b/run")", "run"},  // escapes of the value, then of the argument
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [exec, program] : cases) {
        EXPECT_EQ(DesktopEntryFile::programName(exec), program) << exec;
    }
}

}  // namespace
}  // namespace quillark
