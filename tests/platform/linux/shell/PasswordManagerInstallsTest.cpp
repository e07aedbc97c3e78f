// Password managers as deb, snap, Flatpak and AppImage installs leave them on
// a desktop: their desktop entries, window classes and executables name them
// through the workspace, and each such copy is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/SkipRules.h"
#include "platform/linux/shell/DesktopEntryIndex.h"
#include "platform/linux/shell/XcbWorkspace.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

// The folders that hold desktop entries, in the order of XDG_DATA_DIRS on a
// desktop with every kind of install.
struct Folders {
    explicit Folders(const fs::path& root)
        : home(root / "home/.local/share/applications"),
          flatpak(root / "home/.local/share/flatpak/exports/share/applications"),
          snap(root / "var/lib/snapd/desktop/applications"),
          system(root / "usr/share/applications") {}
    std::vector<fs::path> all() const { return {home, flatpak, snap, system}; }

    fs::path home;
    fs::path flatpak;
    fs::path snap;
    fs::path system;
};

struct Install {
    std::string name;
    fs::path Folders::*folder;
    std::string file;  // empty: the install left no desktop entry
    std::string entry;
    ProgramTraits window;
    std::string expectedID;
    std::string manager;
};

const std::vector<Install>& installs() {
    static const std::vector<Install> all = {
        {"KeePassXC deb",
         &Folders::system,
         "org.keepassxc.KeePassXC.desktop",
         "Name=KeePassXC\nGenericName=Password Manager\nExec=keepassxc %f\nTryExec=keepassxc\n"
         "Icon=keepassxc\nStartupWMClass=keepassxc\nStartupNotify=true\n"
         "Categories=Utility;Security;Qt;\nMimeType=application/x-keepass2;\n",
         {"keepassxc", "KeePassXC", 4101, "keepassxc"},
         "org.keepassxc.KeePassXC",
         "KeePassXC"},
        {"KeePassXC snap",
         &Folders::snap,
         "keepassxc_keepassxc.desktop",
         "X-SnapInstanceName=keepassxc\nName=KeePassXC\n"
         "Exec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
         "keepassxc_keepassxc.desktop /snap/bin/keepassxc %f\n"
         "Icon=/snap/keepassxc/1441/usr/share/icons/hicolor/256x256/apps/keepassxc.png\n"
         "StartupWMClass=keepassxc\n",
         {"keepassxc", "KeePassXC", 4102, "keepassxc"},
         "keepassxc_keepassxc",
         "KeePassXC"},
        {"KeePassXC Flatpak",
         &Folders::flatpak,
         "org.keepassxc.KeePassXC.desktop",
         "Name=KeePassXC\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 "
         "--command=keepassxc --file-forwarding org.keepassxc.KeePassXC @@ %f @@\n"
         "Icon=org.keepassxc.KeePassXC\nX-Flatpak=org.keepassxc.KeePassXC\n",
         {"keepassxc", "org.keepassxc.KeePassXC", 4103, "keepassxc"},
         "org.keepassxc.KeePassXC",
         "KeePassXC"},
        {"KeePassXC AppImage run as is",
         nullptr,
         "",
         "",
         {"keepassxc", "KeePassXC", 4104, "keepassxc"},
         "KeePassXC",
         "KeePassXC"},
        {"Bitwarden snap",
         &Folders::snap,
         "bitwarden_bitwarden.desktop",
         "X-SnapInstanceName=bitwarden\nName=Bitwarden\n"
         "Exec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
         "bitwarden_bitwarden.desktop /snap/bin/bitwarden %U\n"
         "Icon=/snap/bitwarden/112/meta/gui/icon.png\nStartupWMClass=Bitwarden\n",
         {"bitwarden", "Bitwarden", 4105, "bitwarden"},
         "bitwarden_bitwarden",
         "Bitwarden"},
        {"Bitwarden Flatpak",
         &Folders::flatpak,
         "com.bitwarden.desktop.desktop",
         "Name=Bitwarden\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 "
         "--command=bitwarden --file-forwarding com.bitwarden.desktop @@u %U @@\n"
         "Icon=com.bitwarden.desktop\nStartupWMClass=Bitwarden\nX-Flatpak=com.bitwarden.desktop\n",
         {"bitwarden", "Bitwarden", 4106, "bitwarden"},
         "com.bitwarden.desktop",
         "Bitwarden"},
        {"Bitwarden AppImage integrated",
         &Folders::home,
         "appimagekit_5e8f1c0d2b7a4e3f9c6d1a0b8e7f2c4d-bitwarden.desktop",
         "Name=Bitwarden\nExec=/home/u/Applications/Bitwarden-2024.6.0-x86_64.AppImage %U\n"
         "Icon=appimagekit_5e8f1c0d2b7a4e3f9c6d1a0b8e7f2c4d_bitwarden\n"
         "StartupWMClass=Bitwarden\nX-AppImage-Version=2024.6.0\n",
         {"bitwarden", "Bitwarden", 4107, "bitwarden"},
         "appimagekit_5e8f1c0d2b7a4e3f9c6d1a0b8e7f2c4d-bitwarden",
         "Bitwarden"},
        {"1Password deb",
         &Folders::system,
         "1password.desktop",
         "Name=1Password\nExec=/opt/1Password/1password %U\nIcon=1password\n"
         "StartupWMClass=1Password\n",
         {"1password", "1Password", 4108, "1password"},
         "1password",
         "1Password"},
        {"Enpass deb",
         &Folders::system,
         "enpass.desktop",
         "Name=Enpass\nExec=/opt/enpass/Enpass showassistant\nIcon=enpass\n",
         {"Enpass", "Enpass", 4109, "Enpass"},
         "enpass",
         "Enpass"},
        {"Proton Pass deb",
         &Folders::system,
         "proton-pass.desktop",
         "Name=Proton Pass\nExec=proton-pass %U\nIcon=proton-pass\nStartupWMClass=Proton Pass\n",
         {"proton pass", "Proton Pass", 4110, "proton-pass"},
         "proton-pass",
         "Proton Pass"},
        {"QtPass deb",
         &Folders::system,
         "qtpass.desktop",
         "Name=QtPass\nExec=qtpass\nIcon=qtpass\n",
         {"qtpass", "QtPass", 4111, "qtpass"},
         "qtpass",
         "pass"},
        {"Secrets Flatpak",
         &Folders::flatpak,
         "org.gnome.World.Secrets.desktop",
         "Name=Secrets\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 "
         "--command=secrets org.gnome.World.Secrets\nIcon=org.gnome.World.Secrets\n",
         {"secrets", "org.gnome.World.Secrets", 4112, "python3.11"},
         "org.gnome.World.Secrets",
         "Secrets"},
        {"KWalletManager deb",
         &Folders::system,
         "org.kde.kwalletmanager5.desktop",
         "Name=KWalletManager\nExec=kwalletmanager5 %u\nIcon=kwalletmanager\n",
         {"kwalletmanager5", "kwalletmanager5", 4113, "kwalletmanager5"},
         "org.kde.kwalletmanager5",
         "KWalletManager"},
        {"Passwords and Keys deb",
         &Folders::system,
         "org.gnome.seahorse.Application.desktop",
         "Name=Passwords and Keys\nExec=seahorse\nIcon=org.gnome.seahorse.Application\n",
         {"seahorse", "Seahorse", 4114, "seahorse"},
         "org.gnome.seahorse.Application",
         "Passwords and Keys"},
        {"NordPass snap",
         &Folders::snap,
         "nordpass_nordpass.desktop",
         "X-SnapInstanceName=nordpass\nName=NordPass\n"
         "Exec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
         "nordpass_nordpass.desktop /snap/bin/nordpass %U\nStartupWMClass=NordPass\n",
         {"nordpass", "NordPass", 4115, "nordpass"},
         "nordpass_nordpass",
         "NordPass"},
        {"Keeper deb",
         &Folders::system,
         "keeperpasswordmanager.desktop",
         "Name=Keeper Password Manager\nExec=/usr/bin/keeperpasswordmanager %U\n"
         "Icon=keeperpasswordmanager\n",
         {"keeperpasswordmanager", "Keeper Password Manager", 4116, "keeperpasswordmanager"},
         "keeperpasswordmanager",
         "Keeper"},
    };
    return all;
}

class PasswordManagerInstallsTest : public ::testing::Test {
  protected:
    // The workspace of a desktop under `root` with `install` and an ordinary
    // editor installed.
    std::unique_ptr<XcbWorkspace> desktopWith(const fs::path& root, const Install& install) {
        const Folders folders(root);
        for (const auto& dir : folders.all()) {
            fs::create_directories(dir);
        }
        std::ofstream(folders.system / "org.xfce.mousepad.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %U\n";
        if (!install.file.empty()) {
            std::ofstream(folders.*install.folder / install.file)
                << "[Desktop Entry]\nType=Application\n"
                << install.entry;
        }
        return std::make_unique<XcbWorkspace>(nullptr, DesktopEntryIndex(folders.all()));
    }
};

TEST_F(PasswordManagerInstallsTest, EachInstallIsNamedAndItsCopiesAreSkipped) {
    const std::vector<std::string> text = {"public.utf8-plain-text"};
    for (const auto& install : installs()) {
        SCOPED_TRACE(install.name);
        const test::TempDir root;
        const auto workspace = desktopWith(root.path(), install);
        const auto app = workspace->applicationOf(install.window);
        ASSERT_TRUE(app.has_value());
        EXPECT_EQ(app->bundleID, install.expectedID);
        const SkipReason skipped{SkipReason::Kind::passwordManager, install.manager};
        // Whether it made the copy or only was in front when another program did.
        EXPECT_EQ(skipReason(text, app, std::nullopt, {}), skipped);
        EXPECT_EQ(skipReason(text, std::nullopt, app, {}), skipped);
        // Its identity alone tells, as the settings' list of applications has it.
        RunningApplication byIdentity;
        byIdentity.bundleID = install.expectedID;
        EXPECT_EQ(skipReason(text, byIdentity, std::nullopt, {}), skipped);
    }
}

TEST_F(PasswordManagerInstallsTest, AnOrdinaryApplicationBesideThemIsRecorded) {
    const test::TempDir root;
    const auto workspace = desktopWith(root.path(), installs().front());
    const auto editor = workspace->applicationOf({"mousepad", "Mousepad", 4200, "mousepad"});
    ASSERT_TRUE(editor.has_value());
    EXPECT_EQ(editor->bundleID, "org.xfce.mousepad");
    EXPECT_EQ(editor->name, "Mousepad");
    EXPECT_EQ(skipReason({"public.utf8-plain-text"}, editor, editor, {}), std::nullopt);
    // A program known by its executable only: named by it.
    const auto xclip = workspace->applicationOf({{}, {}, 4201, "xclip"});
    ASSERT_TRUE(xclip.has_value());
    EXPECT_EQ(xclip->bundleID, "xclip");
    EXPECT_EQ(workspace->applicationOf({{}, {}, 4202, {}}), std::nullopt);
}

}  // namespace
}  // namespace quillark
