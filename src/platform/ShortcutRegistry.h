#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillark {

// Named global keyboard shortcuts: each name has at most one shortcut, kept in
// the user defaults, and at most one handler, called on the main thread when
// the shortcut's key is released anywhere on the desktop. Shortcuts are written
// in key-sequence notation ("Ctrl+Alt+V"; modifiers Ctrl, Alt, Shift, Meta for
// Super). Main thread only.
class ShortcutRegistry {
  public:
    using Handler = std::function<void()>;
    using ChangeObserver = std::function<void(const std::string& name)>;

    virtual ~ShortcutRegistry() = default;

    // Replaces the name's handler; the shortcut is grabbed from now on.
    virtual void onKeyUp(std::string_view name, Handler handler) = 0;

    // The name's current shortcut: the user's choice, else its default;
    // nothing when it has none (or the user cleared it).
    virtual std::optional<std::string> shortcut(std::string_view name) const = 0;
    // Stores the user's choice (nothing clears it) and grabs the new key at once.
    // A key another program holds is logged as a conflict, never an error.
    virtual void setShortcut(std::string_view name, std::optional<std::string> shortcut) = 0;
    // How the current shortcut reads on a menu item or a label; empty when none.
    virtual std::string displayString(std::string_view name) const = 0;
    // Whether another program holds the name's shortcut, so that pressing it
    // never reaches this one. Change observers hear when this changes too.
    virtual bool isTaken(std::string_view name) const {
        (void)name;
        return false;
    }

    // Called with the name after every change of a shortcut or of whether it
    // is taken, so a menu item or a recorder can show the current one.
    // Returns a token for removal.
    virtual int addChangeObserver(ChangeObserver observer) = 0;
    virtual void removeChangeObserver(int token) = 0;

    // While suspended no key is grabbed and no handler runs, so a shortcut
    // recorder sees every key, the current shortcuts' included.
    virtual void setSuspended(bool suspended) = 0;

    // Asks the window manager to focus `window` (a native window id) in
    // answer to the key whose handler runs now. The key never reached the
    // application's windows, so the toolkit's own request carries an older
    // time, which a window manager with focus-stealing prevention refuses;
    // this one carries the key's time. Outside a handler it does nothing, as
    // does a registry without a window system.
    virtual void activateForCurrentKey(std::uintptr_t window) { (void)window; }
};

}  // namespace quillark
