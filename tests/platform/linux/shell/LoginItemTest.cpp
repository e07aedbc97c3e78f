#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using Status = LoginItem::Status;

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(dir)) {
        result.push_back(entry.path().filename().string());
    }
    return result;
}

TEST(LoginItemTest, RegisteringWritesAnAutostartEntryAndUnregisteringRemovesIt) {
    test::TempDir config;
    const fs::path dir = config.path() / "autostart";  // made on the first register
    XdgAutostartLoginItem item(dir, "org.example.Quillark", "Quillark",
                               "/opt/quillark/bin/quillark");
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem());  // nothing to remove is no failure

    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(names(dir), std::vector<std::string>{"org.example.Quillark.desktop"});
    EXPECT_EQ(read(dir / "org.example.Quillark.desktop"),
              "[Desktop Entry]\nType=Application\nName=Quillark\n"
              "Exec=\"/opt/quillark/bin/quillark\"\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(fs::status(item.entryPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    // An entry the user switched off is replaced whole; no temporary file stays behind.
    std::ofstream(item.entryPath()) << "[Desktop Entry]\nHidden=true\n";
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(names(dir), std::vector<std::string>{"org.example.Quillark.desktop"});

    item.unregisterItem();
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_FALSE(fs::exists(item.entryPath()));
}

// Each row has one reason for its answer, with LF and with CRLF line ends, so
// that a misread header or value cannot pass for a switched-off entry.
TEST(LoginItemTest, EntriesTheSessionWouldNotStartAreNotRegistered) {
    test::TempDir dir;
    XdgAutostartLoginItem item(dir.path(), "quillark", "Quillark", "/usr/bin/quillark");
    const struct {
        const char* reason;
        std::string text;
        Status status;
    } cases[] = {
        {"an entry", "[Desktop Entry]\nExec=quillark\n", Status::enabled},
        {"an entry with CRLF", "[Desktop Entry]\r\nExec=quillark\r\n", Status::enabled},
        {"an entry with CRLF and a type",
         "[Desktop Entry]\r\nType=Application\r\nExec=quillark\r\n", Status::enabled},
        {"hidden", "[Desktop Entry]\nExec=quillark\nHidden=true\n", Status::notRegistered},
        {"hidden with CRLF and spaces", "[Desktop Entry]\r\nExec=quillark\r\nHidden = true\r\n",
         Status::notRegistered},
        {"not hidden with CRLF", "[Desktop Entry]\r\nExec=quillark\r\nHidden=false\r\n",
         Status::enabled},
        {"switched off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n",
         Status::notRegistered},
        {"switched off with CRLF", "[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n",
         Status::notRegistered},
        {"switched on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
         Status::enabled},
        {"switched on with CRLF",
         "[Desktop Entry]\r\nX-GNOME-Autostart-enabled=true\r\nHidden=false\r\n", Status::enabled},
        {"hidden in another group",
         "[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=quillark\n", Status::enabled},
        {"hidden in another group with CRLF",
         "[Desktop Action x]\r\nHidden=true\r\n[Desktop Entry]\r\nExec=quillark\r\n",
         Status::enabled},
        {"no entry group", "Exec=quillark\n", Status::notRegistered},
        {"empty", "", Status::notRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::ofstream(item.entryPath()) << c.text;
        EXPECT_EQ(item.status(), c.status);
    }
}

TEST(LoginItemTest, AFailedRegisterThrowsAReadableErrorAndChangesNothing) {
    test::TempDir config;
    std::ofstream(config.path() / "autostart") << "a file where the folder should be";
    XdgAutostartLoginItem item(config.path() / "autostart", "quillark", "Quillark",
                               "/usr/bin/quillark");
    try {
        item.registerItem();
        FAIL() << "register succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("autostart"), std::string::npos) << error.what();
    }
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_EQ(names(config.path()), std::vector<std::string>{"autostart"});
}

TEST(LoginItemTest, TheExecLineQuotesAndEscapesThePath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/quillark", R"("/usr/bin/quillark")"},
        {"/home/a b/quillark", R"("/home/a b/quillark")"},
        {"/x/100%/q", R"("/x/100%%/q")"},
        {"/x/$HOME/`q`", R"("/x/\\$HOME/\\`q\\`")"},
        {R"(/x/a"b\c)", R"("/x/a\\"b\\\\c")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(XdgAutostartLoginItem::execValue(path), exec) << path;
    }
}

TEST(LoginItemTest, TheStandardFolderFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(XdgAutostartLoginItem::standardDirectory(), fs::path("/tmp/cfg/autostart"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // a relative one is ignored (XDG base directories)
    ASSERT_NE(std::getenv("HOME"), nullptr);
    EXPECT_EQ(XdgAutostartLoginItem::standardDirectory(),
              fs::path(std::getenv("HOME")) / ".config/autostart");
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace quillark
