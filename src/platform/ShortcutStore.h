#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UserDefaults.h"

namespace quillark {

// The shortcuts' part of the user defaults: one string key per name,
// "shortcuts.<name>". An absent key means the name's default; an empty string
// means the user cleared it.
class ShortcutStore {
  public:
    // `defaults` maps each known name to its default shortcut (or nothing).
    ShortcutStore(UserDefaults& defaults, std::map<std::string, std::optional<std::string>> names);

    std::optional<std::string> shortcut(std::string_view name) const;
    // Returns whether the stored shortcut changed.
    bool setShortcut(std::string_view name, const std::optional<std::string>& shortcut);

    static std::string key(std::string_view name);

  private:
    std::optional<std::string> defaultShortcut(std::string_view name) const;

    UserDefaults& defaults_;
    std::map<std::string, std::optional<std::string>, std::less<>> names_;
};

}  // namespace quillark
