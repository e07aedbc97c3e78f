#pragma once

#include <functional>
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
    // so that a held key cannot turn it into another shortcut, and only if
    // `stillWanted`, asked on the sender's own thread right before the
    // keystroke goes out, says so: what it would paste may have changed while
    // the sender waited. Never blocks the caller; the future tells whether
    // the keystroke was posted.
    virtual std::future<bool> sendPaste(PasteKeys keys, std::function<bool()> stillWanted) = 0;
};

}  // namespace quillark
