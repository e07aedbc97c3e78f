#pragma once

#include <future>

namespace quillark {

// The shortcuts programs paste the clipboard with.
enum class PasteKeys {
    controlV,       // most programs
    controlShiftV,  // terminals, where Ctrl+V is a key of its own
    shiftInsert,    // xterm and rxvt-style terminals: pastes the PRIMARY selection
};

// Posts keystrokes to whichever window has the keyboard focus.
class KeySender {
  public:
    virtual ~KeySender() = default;
    // Posts a paste shortcut once the user has let go of every modifier key,
    // so that a held key cannot turn it into another shortcut. Never blocks
    // the caller; the future tells whether the keystroke was posted.
    virtual std::future<bool> sendPaste(PasteKeys keys) = 0;
};

}  // namespace quillark
