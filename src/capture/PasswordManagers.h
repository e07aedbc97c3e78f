#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Workspace.h"

namespace quillark {

// The password managers whose copies are never recorded, whatever the user's
// exclusions, each with every identity a desktop can give it: application
// identifiers (desktop-file ids, Flatpak app ids, macOS bundle ids), window
// classes and instances, executable names.
class PasswordManagers {
  public:
    struct Manager {
        std::string_view name;
        // Lower case; compared without case.
        std::vector<std::string_view> identities;
    };

    PasswordManagers() = delete;

    static const std::vector<Manager>& all();

    // The manager `app` is, by its identifier, its window's class or instance
    // or its executable; null when it is none of them.
    static const Manager* find(const RunningApplication& app);
    // The manager an identifier stands for. Installers dress the identity up:
    // "<snap>_<app>" (snap), "appimagekit_<hash>-<id>" (AppImage
    // integration) and a ".desktop" suffix are seen through.
    static const Manager* findIdentity(std::string_view identity);
};

}  // namespace quillark
