/*
 * Splits a key sequence into its leading modifiers and its final key, reorders the modifiers into
 * the fixed order of kModifiers and renames Meta to Super. shortcutDisplayText joins whatever
 * shortcutKeyNames returns, so both views name keys the same way.
 */
#include "platform/KeyNames.h"

#include <array>

namespace quillark {
namespace {

struct Modifier {
    std::string_view stored;  // the key-sequence notation's name
    std::string_view shown;   // the desktop's name
};

// In the order they are shown.
constexpr std::array kModifiers = {
    Modifier{"Ctrl", "Ctrl"},
    Modifier{"Alt", "Alt"},
    Modifier{"Shift", "Shift"},
    Modifier{"Meta", "Super"},
};

}  // namespace

std::vector<std::string> shortcutKeyNames(std::string_view keySequence) {
    std::array<bool, kModifiers.size()> held{};
    std::string_view rest = keySequence;
    // Repeats until no modifier matches the front, so modifiers come off in any order:
    // "Meta+Ctrl+V" loses Meta, then Ctrl, leaving "V". A repeated modifier is shown once.
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = 0; i < kModifiers.size(); ++i) {
            const std::string_view name = kModifiers[i].stored;
            // The size test needs a character after the "+", so "Ctrl+" stays a key, while
            // "Ctrl++" gives Ctrl and "+".
            if (rest.size() > name.size() + 1 && rest.substr(0, name.size()) == name &&
                rest[name.size()] == '+') {
                held[i] = true;
                rest.remove_prefix(name.size() + 1);
                found = true;
                break;
            }
        }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kModifiers.size(); ++i) {
        if (held[i]) {
            names.emplace_back(kModifiers[i].shown);
        }
    }
    // The remainder is always added, even when it is empty.
    names.emplace_back(rest);
    return names;
}

std::string shortcutDisplayText(std::string_view keySequence) {
    std::string text;
    for (const std::string& name : shortcutKeyNames(keySequence)) {
        text.append(text.empty() ? "" : "+").append(name);
    }
    return text;
}

}  // namespace quillark
