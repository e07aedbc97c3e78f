#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace quillark {

// What a key of the keyboard types in the layout in use: the keysyms of its
// first two levels (without and with Shift) in the keyboard group of a key
// event's state. Asked of the X server at each call, so a layout switched
// meanwhile counts; meant for the odd key press, not for every event.
class X11KeyLevels {
  public:
    // `connection` is the GUI's own; without one every key has no levels.
    explicit X11KeyLevels(xcb_connection_t* connection) : connection_(connection) {}

    // Empty for a key the server does not know or that types nothing.
    std::vector<std::uint32_t> keysyms(std::uint32_t keycode, std::uint32_t state) const;

  private:
    xcb_connection_t* connection_;
};

}  // namespace quillark
