#pragma once

#include <future>

namespace quillark {

// Posts keystrokes to whichever window has the keyboard focus.
class KeySender {
  public:
    virtual ~KeySender() = default;
    // Posts the paste shortcut (Ctrl+V) once the user has let go of every
    // modifier key, so that a held key cannot turn it into another shortcut.
    // Never blocks the caller; the future tells whether the keystroke was posted.
    virtual std::future<bool> sendPaste() = 0;
};

}  // namespace quillark
