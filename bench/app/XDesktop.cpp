/*
 * Opens one Xlib connection of its own at construction and closes it at destruction; input is
 * faked through XTest, flushed as soon as each event is sent, and window properties are read as a
 * single 32-bit item.
 */
#include "XDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillark::bench {

XDesktop::XDesktop() : display_(XOpenDisplay(nullptr)) {}

XDesktop::~XDesktop() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void XDesktop::pressReturn() {
    const KeyCode code = XKeysymToKeycode(display_, XK_Return);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XFlush(display_);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void XDesktop::moveTo(unsigned long window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // Translates the window-relative point to root coordinates; screen -1 in the motion event
    // means the current screen.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XFlush(display_);
}

void XDesktop::click() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

long XDesktop::activePid() {
    const Window active = windowProperty(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    return active == 0 ? 0 : static_cast<long>(windowProperty(active, "_NET_WM_PID"));
}

unsigned long XDesktop::windowProperty(unsigned long window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Asks for one long; the value is kept only when exactly one 32-bit item came back, so a
    // missing or differently shaped property gives 0.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    // The returned buffer is freed even when the property was rejected.
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

}  // namespace quillark::bench
