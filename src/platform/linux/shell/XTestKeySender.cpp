/*
 * Posts a paste chord as fake key events through XTest, on a serial worker with its own Xlib
 * display opened on first use. Each send first waits for the user's held modifiers to come up and
 * resolves the chord to keycodes. It then polls the caller's moment callback until it says now and
 * checks the modifiers once more. Only after that does it press the keys in order and release them
 * in reverse. Every failure is logged, and the future answers false.
 */
#include "platform/linux/shell/XTestKeySender.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace quillark {

// Owns the Xlib connection and closes it on destruction; a handle that was never opened is left
// alone.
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
    // Eight modifier rows of max_keypermod keycodes each. The Lock row is skipped entirely, and
    // keys whose unshifted keysym is Caps_Lock or Num_Lock are dropped from the other rows.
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
    // XQueryKeymap fills 256 bits, one per keycode; keycode 37 is bit 5 of byte 4.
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

std::future<bool> XTestKeySender::sendPaste(PasteKeys keys, std::function<PasteMoment()> moment) {
    // keys and moment are copied into the task, and the returned future carries post's answer.
    return worker_.submit([this, keys, moment = std::move(moment)] { return post(keys, moment); });
}

bool XTestKeySender::waitForModifiersUp() {
    const auto codes = heldModifierKeycodes(display_->handle);
    // Polls every pollInterval and gives up once maxWait has passed with a key still down, so
    // after about 2 s at most.
    const auto deadline = clock_.continuousNow() + maxWait;
    while (anyDown(display_->handle, codes)) {
        if (clock_.continuousNow() >= deadline) {
            return false;
        }
        clock_.sleepFor(pollInterval, {});
    }
    return true;
}

bool XTestKeySender::waitForMoment(const std::function<PasteMoment()>& moment) {
    const auto deadline = clock_.continuousNow() + focusWait;
    for (;;) {
        // notYet keeps polling; any other answer ends the wait, and only now counts as success.
        const PasteMoment now = moment();
        if (now != PasteMoment::notYet) {
            return now == PasteMoment::now;
        }
        if (clock_.continuousNow() >= deadline) {
            return false;
        }
        clock_.sleepFor(pollInterval, {});
    }
}

bool XTestKeySender::modifiersHeld() {
    log_.error("Paste keystroke not sent: %{public}s", {"modifier keys still held"});
    return false;
}

bool XTestKeySender::changedWhileWaiting() {
    log_.info("Paste keystroke not sent: %{public}s",
              {"what it would paste, or the window it was for, changed while it waited"});
    return false;
}

bool XTestKeySender::post(PasteKeys keys, const std::function<PasteMoment()>& moment) {
    // Opened on the worker thread on first use and kept for later sends; a failed open is tried
    // again on the next send.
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
        return modifiersHeld();
    }
    // Modifiers first, the key, then the modifiers up in reverse order.
    std::vector<KeySym> chord;
    switch (keys) {
        case PasteKeys::controlV:
            chord = {XK_Control_L, XK_v};
            break;
        case PasteKeys::controlShiftV:
            chord = {XK_Control_L, XK_Shift_L, XK_v};
            break;
        case PasteKeys::shiftInsert:
            chord = {XK_Shift_L, XK_Insert};
            break;
    }
    std::vector<KeyCode> codes;
    for (const KeySym sym : chord) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        // Keycode 0 means the current keymap has no key for that keysym, and then no event is
        // faked.
        if (code == 0) {
            log_.error("Paste keystroke not sent: no key for %{public}s",
                       {XKeysymToString(sym) != nullptr ? XKeysymToString(sym) : "?"});
            return false;
        }
        codes.push_back(code);
    }
    // The wait may have been long: another program may have taken the
    // clipboard meanwhile, and its copy must not be pasted in our name.
    if (!waitForMoment(moment)) {
        return changedWhileWaiting();
    }
    // A modifier the user pressed while the window got the focus back would
    // join the chord (Alt+Ctrl+V is not a paste): wait for it once more, then
    // the window must still be in front.
    if (anyDown(display, heldModifierKeycodes(display))) {
        // It waits again only when a modifier went down in between, and then asks the moment once
        // rather than polling it.
        if (!waitForModifiersUp()) {
            return modifiersHeld();
        }
        if (moment() != PasteMoment::now) {
            return changedWhileWaiting();
        }
    }
    // Presses in chord order, e.g. Control_L, Shift_L, v; the loop below releases v, Shift_L,
    // Control_L.
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    // XSync waits until the server has processed the events before success is reported.
    XSync(display, False);
    return true;
}

}  // namespace quillark
