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

// Whether a paste keystroke may go out: now; not yet, as the window it is
// for has not got the focus back; or never, as what it would paste or where
// it would go has changed.
enum class PasteMoment { now, notYet, never };

// Posts keystrokes to whichever window has the keyboard focus.
class KeySender {
  public:
    virtual ~KeySender() = default;
    // Posts a paste shortcut once the user has let go of every modifier key,
    // so that a held key cannot turn it into another shortcut, and only once
    // `moment`, asked on the sender's own thread right before the keystroke
    // goes out, says now: what it would paste may have changed while the
    // sender waited. While it says not yet, it is asked again for a short
    // while. Never blocks the caller; the future tells whether the keystroke
    // was posted.
    virtual std::future<bool> sendPaste(PasteKeys keys, std::function<PasteMoment()> moment) = 0;
};

}  // namespace quillark
