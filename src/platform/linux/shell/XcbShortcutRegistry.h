#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Executor.h"
#include "platform/Log.h"
#include "platform/ShortcutRegistry.h"
#include "platform/ShortcutStore.h"

struct _XDisplay;
struct _XCBKeySymbols;

namespace quillark {

// Global shortcuts as passive key grabs on the root window (once with each
// combination of CapsLock and NumLock, which would otherwise defeat them).
// The handler runs on key release; held keys repeat as presses only
// (detectable auto-repeat), so holding the shortcut runs it once. A grab that
// another client holds (BadAccess) is retried every `retryInterval` until
// `retryFor` has passed, and for as long as `retryWhile`'s condition holds
// (a previous instance still quitting, however long that takes); after that
// the conflict is logged and the shortcut stays idle. A key taken while no
// previous instance is quitting counts as taken at once, so a recorder can
// say so while the retries go on.
class XcbShortcutRegistry final : public ShortcutRegistry, private QAbstractNativeEventFilter {
  public:
    struct Timing {
        std::chrono::milliseconds retryInterval{250};
        std::chrono::milliseconds retryFor{5000};
    };

    // `connection` and `display` are the GUI's own (QNativeInterface::QX11Application).
    XcbShortcutRegistry(xcb_connection_t* connection, _XDisplay* display, UserDefaults& defaults,
                        std::map<std::string, std::optional<std::string>> names, MainExecutor& main,
                        Log& log, Timing timing);
    ~XcbShortcutRegistry() override;
    XcbShortcutRegistry(const XcbShortcutRegistry&) = delete;
    XcbShortcutRegistry& operator=(const XcbShortcutRegistry&) = delete;

    void onKeyUp(std::string_view name, Handler handler) override;
    std::optional<std::string> shortcut(std::string_view name) const override;
    void setShortcut(std::string_view name, std::optional<std::string> shortcut) override;
    std::string displayString(std::string_view name) const override;
    bool isTaken(std::string_view name) const override;
    int addChangeObserver(ChangeObserver observer) override;
    void removeChangeObserver(int token) override;
    void setSuspended(bool suspended) override;
    void activateForCurrentKey(std::uintptr_t window) override;

    // While `holderQuitting` holds, a taken key is retried past `retryFor`,
    // which then counts from the last time it held.
    void retryWhile(std::function<bool()> holderQuitting);

    // Whether the name's key is grabbed now (for tests and diagnostics).
    bool isGrabbed(std::string_view name) const;

  private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };
    struct Entry {
        Handler handler;
        std::vector<Grab> grabs;  // what is held now
        int attempt = 0;          // grows with each new grab, so stale retries stop
        bool taken = false;       // another program held the key at the last try
        std::chrono::steady_clock::time_point firstTry;
    };
    struct ModifierMasks {
        std::uint16_t alt = XCB_MOD_MASK_1;
        std::uint16_t super = XCB_MOD_MASK_4;
        std::uint16_t numLock = XCB_MOD_MASK_2;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void keyPressed(std::uint8_t keycode, std::uint16_t state);
    void keyReleased(std::uint8_t keycode, xcb_timestamp_t time);

    void grab(const std::string& name);
    void tryGrab(const std::string& name, int attempt);
    void ungrab(Entry& entry);
    bool heldForAnother(const Entry& entry, const Grab& grab) const;
    void setTaken(const std::string& name, bool taken);
    void notifyObservers(const std::string& name);
    void regrabAll();
    std::optional<std::vector<Grab>> grabsFor(const std::string& shortcut) const;
    std::vector<std::uint16_t> lockVariants() const;
    std::uint16_t relevantModifiers() const;
    void readModifierMasks();

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
    ModifierMasks masks_;
    ShortcutStore store_;
    MainExecutor& main_;
    Logger log_;
    Timing timing_;
    std::function<bool()> holderQuitting_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<int, ChangeObserver> observers_;
    int nextToken_ = 1;
    bool suspended_ = false;
    std::optional<std::uint8_t> armedKeycode_;
    std::string armedName_;
    // The server time of the key release whose handler runs now; 0 outside one.
    xcb_timestamp_t handlerKeyTime_ = 0;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    // Retries posted to the main executor hold this weakly: they may outlive the registry.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillark
