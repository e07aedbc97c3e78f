#pragma once

#include <filesystem>
#include <string>

#include "platform/LoginItem.h"

namespace quillark {

// The login item as an XDG autostart entry: <folder>/<desktop id>.desktop.
// Registering writes the entry atomically (a reader never sees half a file);
// unregistering removes it. An entry the user switched off in the session's
// settings (Hidden=true, X-GNOME-Autostart-enabled=false) counts as not registered.
class XdgAutostartLoginItem final : public LoginItem {
  public:
    XdgAutostartLoginItem(std::filesystem::path autostartDir, std::string desktopID,
                          std::string displayName, std::filesystem::path executable);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::filesystem::path standardDirectory();

    // The Exec value that runs `executable` without arguments, quoted and
    // escaped by the desktop entry rules.
    static std::string execValue(const std::filesystem::path& executable);

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    const std::filesystem::path& entryPath() const { return entry_; }

  private:
    std::string entryText() const;

    std::filesystem::path dir_;
    std::filesystem::path entry_;
    std::string displayName_;
    std::filesystem::path executable_;
};

}  // namespace quillark
