#include "platform/ShortcutStore.h"

namespace quillark {

ShortcutStore::ShortcutStore(UserDefaults& defaults,
                             std::map<std::string, std::optional<std::string>> names)
    : defaults_(defaults), names_(names.begin(), names.end()) {}

std::string ShortcutStore::key(std::string_view name) {
    return "shortcuts." + std::string(name);
}

std::optional<std::string> ShortcutStore::defaultShortcut(std::string_view name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? std::nullopt : found->second;
}

std::optional<std::string> ShortcutStore::shortcut(std::string_view name) const {
    const auto stored = defaults_.stringValue(key(name));
    if (!stored) {
        return defaultShortcut(name);
    }
    if (stored->empty()) {
        return std::nullopt;
    }
    return stored;
}

bool ShortcutStore::setShortcut(std::string_view name, const std::optional<std::string>& shortcut) {
    const auto before = this->shortcut(name);
    const std::string value = shortcut.value_or(std::string());
    defaults_.set(key(name), value);
    return before != this->shortcut(name);
}

}  // namespace quillark
