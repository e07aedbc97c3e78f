#pragma once

// What the user's keyboard, mouse and window manager do, faked through XTest
// on a connection of its own. Kept apart from Qt: Xlib's macros clash with
// its headers.

struct _XDisplay;

namespace quillark::bench {

class XDesktop {
  public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Presses and lets go of Return.
    void pressReturn();
    // Puts the pointer at `x`, `y` inside `window`.
    void moveTo(unsigned long window, int x, int y);
    // Presses and lets go of the first button.
    void click();
    // The process that shows the active window, or 0.
    long activePid();

  private:
    unsigned long windowProperty(unsigned long window, const char* name);

    _XDisplay* display_;
};

}  // namespace quillark::bench
