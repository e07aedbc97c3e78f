#include "platform/linux/shell/X11KeyLevels.h"

#include <cstdlib>
#include <memory>

namespace quillark {
namespace {

// The keyboard group an X key event's state carries (bits 13 and 14).
constexpr std::uint32_t kGroupShift = 13;
constexpr std::uint32_t kGroupMask = 0x3;

}  // namespace

std::vector<std::uint32_t> X11KeyLevels::keysyms(std::uint32_t keycode, std::uint32_t state) const {
    if (connection_ == nullptr) {
        return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (keycode < setup->min_keycode || keycode > setup->max_keycode) {
        return {};
    }
    const auto cookie =
        xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(keycode), 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr), &std::free);
    if (!reply) {
        return {};
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // The core mapping lists group 1's two levels, then group 2's.
    const std::uint32_t group = (state >> kGroupShift) & kGroupMask;
    const int first = group == 1 && count >= 4 && syms[2] != XCB_NO_SYMBOL ? 2 : 0;
    if (count < first + 1 || syms[first] == XCB_NO_SYMBOL) {
        return {};
    }
    // A key with one symbol types it at both levels.
    const xcb_keysym_t shifted =
        count >= first + 2 && syms[first + 1] != XCB_NO_SYMBOL ? syms[first + 1] : syms[first];
    return {syms[first], shifted};
}

}  // namespace quillark
