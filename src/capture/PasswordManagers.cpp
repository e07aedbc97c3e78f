#include "capture/PasswordManagers.h"

#include <algorithm>
#include <cctype>

namespace quillark {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";
constexpr std::string_view kAppImagePrefix = "appimagekit_";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The forms an identity may stand for once an installer's dressing is taken
// off; the identity as given comes first (a Flatpak id may itself end with
// ".desktop").
std::vector<std::string> forms(std::string_view identity) {
    std::string id = lower(identity);
    std::vector<std::string> out = {id};
    if (id.size() > kDesktopSuffix.size() && id.ends_with(kDesktopSuffix)) {
        id.erase(id.size() - kDesktopSuffix.size());
        out.push_back(id);
    }
    if (id.starts_with(kAppImagePrefix)) {
        if (const auto dash = id.find('-'); dash != std::string::npos) {
            id.erase(0, dash + 1);
            out.push_back(id);
        }
    }
    // Snap and app names hold no "_": either half may be the one known.
    if (const auto underscore = id.find('_'); underscore != std::string::npos) {
        out.push_back(id.substr(0, underscore));
        out.push_back(id.substr(underscore + 1));
    }
    return out;
}

}  // namespace

const std::vector<PasswordManagers::Manager>& PasswordManagers::all() {
    static const std::vector<Manager> managers = {
        {"KeePassXC", {"org.keepassxc.keepassxc", "keepassxc"}},
        {"KeePass 2", {"keepass2", "keepass", "keepass.exe", "org.keepass.keepass"}},
        {"Bitwarden", {"com.bitwarden.desktop", "bitwarden", "bitwarden-desktop"}},
        {"1Password",
         {"com.1password.1password", "com.agilebits.onepassword7", "1password",
          "com.onepassword.onepassword"}},
        {"Enpass", {"enpass", "io.enpass.enpass"}},
        {"Proton Pass", {"proton-pass", "proton pass", "protonpass", "me.proton.pass"}},
        {"pass", {"pass", "qtpass", "org.qtpass.qtpass"}},
        {"Secrets",
         {"org.gnome.world.secrets", "secrets", "org.gnome.passwordsafe", "gnome-passwordsafe"}},
        {"KWalletManager",
         {"org.kde.kwalletmanager", "org.kde.kwalletmanager5", "kwalletmanager", "kwalletmanager5",
          "kde4-kwalletmanager"}},
        {"Passwords and Keys",
         {"org.gnome.seahorse.application", "org.gnome.seahorse", "seahorse"}},
        {"LastPass", {"lastpass", "com.lastpass.lastpass", "lpass"}},
        {"Dashlane", {"dashlane", "com.dashlane.dashlane"}},
        {"NordPass", {"nordpass", "com.nordpass.nordpass"}},
        {"Keeper",
         {"keeper", "keeperpasswordmanager", "keeper password manager", "keeper-password-manager",
          "com.keepersecurity.keeper"}},
        {"RoboForm", {"roboform", "com.roboform.roboform"}},
        {"Passwords", {"com.apple.passwords"}},
        {"Keychain Access", {"com.apple.keychainaccess"}},
    };
    return managers;
}

const PasswordManagers::Manager* PasswordManagers::findIdentity(std::string_view identity) {
    if (identity.empty()) {
        return nullptr;
    }
    for (const auto& form : forms(identity)) {
        for (const auto& manager : all()) {
            const auto& ids = manager.identities;
            if (std::find(ids.begin(), ids.end(), form) != ids.end()) {
                return &manager;
            }
        }
    }
    return nullptr;
}

const PasswordManagers::Manager* PasswordManagers::find(const RunningApplication& app) {
    const std::string bundleID = app.bundleID.value_or("");
    for (const std::string_view identity :
         {std::string_view(bundleID), std::string_view(app.windowClass),
          std::string_view(app.windowInstance), std::string_view(app.executable)}) {
        if (const Manager* manager = findIdentity(identity)) {
            return manager;
        }
    }
    return nullptr;
}

}  // namespace quillark
