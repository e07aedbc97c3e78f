#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// How a shortcut written in key-sequence notation ("Meta+Ctrl+Alt+V", the
// form the shortcut registry stores) reads on this desktop. Every view that
// shows a shortcut (key caps, a sentence, a recorder field, a menu) goes
// through here, so no two of them name one key two ways.

// The names of the keys to press: the modifiers as Ctrl, Alt, Shift and
// Super, always in that order, then the key, which is always there (empty
// for an empty text). Only a name followed by "+" and something more is a
// modifier: "Ctrl++" is Ctrl and "+", a lone "Meta" is a key.
std::vector<std::string> shortcutKeyNames(std::string_view keySequence);

// The key names joined by "+" ("Ctrl+Alt+Super+V").
std::string shortcutDisplayText(std::string_view keySequence);

}  // namespace quillark
