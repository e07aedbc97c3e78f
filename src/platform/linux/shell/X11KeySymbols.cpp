/*
 * Translates between Qt key codes and X keysyms in both directions. Letter, Latin-1 and function
 * keys are computed from their ranges, and a small table covers the remaining editing and
 * navigation keys. The reverse direction handles only printable Latin-1 keysyms.
 */
#include "platform/linux/shell/X11KeySymbols.h"

#include <X11/keysym.h>

#include <QChar>
#include <Qt>
#include <array>
#include <utility>

namespace quillark {
namespace {

// Searched linearly after the ranges; each Qt key appears once, so the order of the entries does
// not matter.
constexpr std::array<std::pair<int, std::uint32_t>, 22> kSpecialKeys{{
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Page_Up},
    {Qt::Key_PageDown, XK_Page_Down},
    {Qt::Key_CapsLock, XK_Caps_Lock},
    {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
}};

}  // namespace

std::optional<std::uint32_t> x11KeysymForQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Tested before the Latin-1 range, which also contains Key_A to Key_Z and would yield
        // uppercase keysyms. Key_C lies 2 past Key_A, which gives XK_a + 2, that is XK_c.
        return static_cast<std::uint32_t>(XK_a + (qtKey - Qt::Key_A));
    }
    // Qt's Latin-1 key codes are the characters themselves, as are the keysyms.
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis) {
        return static_cast<std::uint32_t>(qtKey);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) {
        // Function keys are consecutive in both, e.g. Key_F3 gives XK_F1 + 2.
        return static_cast<std::uint32_t>(XK_F1 + (qtKey - Qt::Key_F1));
    }
    for (const auto& [key, keysym] : kSpecialKeys) {
        if (key == qtKey) {
            return keysym;
        }
    }
    return std::nullopt;
}

std::optional<int> qtKeyForX11Keysym(std::uint32_t keysym) {
    // Accepts the two printable Latin-1 runs and rejects control codes and the gap between
    // asciitilde and nobreakspace.
    if ((keysym < XK_space || keysym > XK_asciitilde) &&
        (keysym < XK_nobreakspace || keysym > XK_ydiaeresis)) {
        return std::nullopt;
    }
    // Latin-1 keysyms are the characters; Qt names a letter's key by its
    // uppercase form where Latin-1 has one.
    const char16_t upper = QChar(static_cast<char16_t>(keysym)).toUpper().unicode();
    // 'a' uppercases to 'A', which is Qt::Key_A. ÿ uppercases to Ÿ, outside Latin-1, so the keysym
    // itself is returned.
    return static_cast<int>(upper <= XK_ydiaeresis ? upper : keysym);
}

}  // namespace quillark
