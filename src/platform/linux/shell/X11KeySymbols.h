#pragma once

#include <cstdint>
#include <optional>

namespace quillark {

// The X keysym of a Qt key code (Qt::Key), for grabbing it on the X server:
// Latin-1 keys (letters as their lowercase keysym), function keys, and the
// editing and navigation keys. Nothing for a key with no single keysym.
std::optional<std::uint32_t> x11KeysymForQtKey(int qtKey);

// The Qt key code of a printable Latin-1 keysym (a letter as its Qt key, which
// is the uppercase letter); nothing for any other keysym.
std::optional<int> qtKeyForX11Keysym(std::uint32_t keysym);

}  // namespace quillark
