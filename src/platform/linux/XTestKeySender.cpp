#include "platform/linux/XTestKeySender.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace quillark {

struct XTestKeySender::Display {
    ::Display* handle = nullptr;
    ~Display() {
        if (handle != nullptr) {
            XCloseDisplay(handle);
        }
    }
};

namespace {

// Keycodes that act as modifiers the user may be holding. Lock and the
// NumLock modifier are latched states rather than held keys, so they are left out.
std::vector<KeyCode> heldModifierKeycodes(::Display* display) {
    std::vector<KeyCode> codes;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return codes;
    }
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) {
            continue;
        }
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
            if (code == 0) {
                continue;
            }
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            if (sym != XK_Num_Lock && sym != XK_Caps_Lock) {
                codes.push_back(code);
            }
        }
    }
    XFreeModifiermap(map);
    return codes;
}

bool anyDown(::Display* display, const std::vector<KeyCode>& codes) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (const KeyCode code : codes) {
        if ((keys[code / 8] & (1 << (code % 8))) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

XTestKeySender::XTestKeySender(Clock& clock, Logger log)
    : clock_(clock), log_(log), display_(std::make_unique<Display>()) {}

XTestKeySender::~XTestKeySender() = default;

std::future<bool> XTestKeySender::sendPaste() {
    return worker_.submit([this] { return post(); });
}

bool XTestKeySender::waitForModifiersUp() {
    const auto codes = heldModifierKeycodes(display_->handle);
    const auto deadline = clock_.continuousNow() + maxWait;
    while (anyDown(display_->handle, codes)) {
        if (clock_.continuousNow() >= deadline) {
            return false;
        }
        clock_.sleepFor(pollInterval, {});
    }
    return true;
}

bool XTestKeySender::post() {
    if (display_->handle == nullptr) {
        display_->handle = XOpenDisplay(nullptr);
        if (display_->handle == nullptr) {
            log_.error("Paste keystroke not sent: %{public}s", {"no X display"});
            return false;
        }
    }
    ::Display* display = display_->handle;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        log_.error("Paste keystroke not sent: %{public}s", {"the X server has no XTest"});
        return false;
    }
    if (!waitForModifiersUp()) {
        log_.error("Paste keystroke not sent: %{public}s", {"modifier keys still held"});
        return false;
    }
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0) {
        log_.error("Paste keystroke not sent: %{public}s", {"no key for Ctrl or V"});
        return false;
    }
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    return true;
}

}  // namespace quillark
