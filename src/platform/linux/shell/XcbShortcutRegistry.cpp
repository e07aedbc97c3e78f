/*
 * Turns named shortcut strings into passive X key grabs on the root window and runs each name's
 * handler when its key is released. The text is kept in a store backed by user defaults. grab
 * parses it with Qt, maps the key to a keysym and to every keycode bearing it, and grabs each with
 * the chord's modifiers plus every Caps Lock and Num Lock combination. A grab refused by another
 * client marks the name taken and is retried on the main executor until retryFor passes. A native
 * event filter arms on a matching press, posts the handler on release, and refreshes masks and
 * grabs after keymap changes.
 */
#include "platform/linux/shell/XcbShortcutRegistry.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/KeyNames.h"
#include "platform/linux/shell/ActiveWindowRequest.h"
#include "platform/linux/shell/X11KeySymbols.h"

// Xlib's macros (Bool, Status, None) break Qt headers included after them.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace quillark {
namespace {

// The X error code for a key that another client already grabs.
constexpr std::uint8_t kBadAccess = 10;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Only a sequence of one chord with a known key is accepted; "Ctrl+K, Ctrl+C" has two chords and
// is rejected.
std::optional<QKeyCombination> parseShortcut(const std::string& text) {
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
        return std::nullopt;
    }
    return sequence[0];
}

}  // namespace

XcbShortcutRegistry::XcbShortcutRegistry(xcb_connection_t* connection, _XDisplay* display,
                                         UserDefaults& defaults,
                                         std::map<std::string, std::optional<std::string>> names,
                                         MainExecutor& main, Log& log, Timing timing)
    : connection_(connection),
      store_(defaults, std::move(names)),
      main_(main),
      log_(log, LogCategory::app),
      timing_(timing) {
    if (connection_ == nullptr) {
        return;  // not on X11 (offscreen): shortcuts are kept but never grabbed
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    if (screens.rem > 0) {
        root_ = screens.data->root;
    }
    // The key symbol table must exist before readModifierMasks, which needs it to name each
    // modifier key.
    symbols_ = xcb_key_symbols_alloc(connection_);
    readModifierMasks();
    if (display != nullptr) {
        // Without it a held key repeats as release/press pairs, and each release would run the
        // handler.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
    }
    // The filter sees every native event; the destructor removes it again.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbShortcutRegistry::~XcbShortcutRegistry() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
    if (connection_ == nullptr) {
        return;
    }
    // Entries are ungrabbed in turn, and heldForAnother still sees the entries not yet cleared, so
    // a key shared by two names is released with the last of them.
    for (auto& [name, entry] : entries_) {
        ungrab(entry);
    }
    xcb_flush(connection_);
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
}

void XcbShortcutRegistry::readModifierMasks() {
    const auto cookie = xcb_get_modifier_mapping(connection_);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> reply(
        xcb_get_modifier_mapping_reply(connection_, cookie, nullptr));
    if (!reply || symbols_ == nullptr) {
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    ModifierMasks found{0, 0, 0};
    // Shift, Lock and Control are fixed; Mod1 to Mod5 depend on the keymap.
    for (int modifier = 3; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code == 0) {
                continue;
            }
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, code, 0);
            // Row n of the modifier map is mask bit 1 << n, e.g. row 3 (Mod1) gives 0x08.
            const auto mask = static_cast<std::uint16_t>(1u << modifier);
            if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) {
                // The first row found for a kind wins, and Meta keys count as Alt.
                found.alt = found.alt != 0 ? found.alt : mask;
            } else if (sym == XK_Super_L || sym == XK_Super_R) {
                found.super = found.super != 0 ? found.super : mask;
            } else if (sym == XK_Num_Lock) {
                found.numLock = found.numLock != 0 ? found.numLock : mask;
            }
        }
    }
    // A kind whose key is absent from the keymap keeps its previous mask instead of becoming 0.
    masks_.alt = found.alt != 0 ? found.alt : masks_.alt;
    masks_.super = found.super != 0 ? found.super : masks_.super;
    masks_.numLock = found.numLock != 0 ? found.numLock : masks_.numLock;
}

// Four grabs per keycode make the shortcut fire whatever the Caps Lock and Num Lock state. With
// Num Lock on mask 0x10 the variants are 0, 0x02, 0x10 and 0x12.
std::vector<std::uint16_t> XcbShortcutRegistry::lockVariants() const {
    const auto lock = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK);
    const std::uint16_t num = masks_.numLock;
    return {0, lock, num, static_cast<std::uint16_t>(lock | num)};
}

// The modifiers that tell shortcuts apart; lock bits and other Mod bits in an event's state are
// ignored when matching.
std::uint16_t XcbShortcutRegistry::relevantModifiers() const {
    return static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | masks_.alt |
                                      masks_.super);
}

std::optional<std::vector<XcbShortcutRegistry::Grab>> XcbShortcutRegistry::grabsFor(
    const std::string& shortcut) const {
    const auto combination = parseShortcut(shortcut);
    if (!combination || symbols_ == nullptr) {
        return std::nullopt;
    }
    const auto keysym = x11KeysymForQtKey(combination->key());
    if (!keysym) {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers modifiers = combination->keyboardModifiers();
    std::uint16_t mask = 0;
    // Alt and Meta use the masks read from the keymap, e.g. Ctrl+Alt+K with Alt on Mod1 gives 0x04
    // | 0x08 = 0x0c.
    mask |= modifiers.testFlag(Qt::ShiftModifier) ? XCB_MOD_MASK_SHIFT : 0;
    mask |= modifiers.testFlag(Qt::ControlModifier) ? XCB_MOD_MASK_CONTROL : 0;
    mask |= modifiers.testFlag(Qt::AltModifier) ? masks_.alt : 0;
    mask |= modifiers.testFlag(Qt::MetaModifier) ? masks_.super : 0;

    // The xcb helper returns a malloc'd keycode list ended by XCB_NO_SYMBOL, or null; a keysym
    // found on two keycodes gives eight grabs.
    std::unique_ptr<xcb_keycode_t, FreeDeleter> keycodes(
        xcb_key_symbols_get_keycode(symbols_, *keysym));
    std::vector<Grab> grabs;
    for (const xcb_keycode_t* code = keycodes.get(); code != nullptr && *code != XCB_NO_SYMBOL;
         ++code) {
        for (const std::uint16_t lock : lockVariants()) {
            grabs.push_back({*code, static_cast<std::uint16_t>(mask | lock)});
        }
    }
    // No keycode for the keysym in this keymap yields nothing, which tryGrab logs as a key missing
    // from the keyboard.
    if (grabs.empty()) {
        return std::nullopt;
    }
    return grabs;
}

void XcbShortcutRegistry::onKeyUp(std::string_view name, Handler handler) {
    const std::string key(name);
    // Registering a name again replaces its handler and grabs its key anew.
    entries_[key].handler = std::move(handler);
    grab(key);
}

std::optional<std::string> XcbShortcutRegistry::shortcut(std::string_view name) const {
    return store_.shortcut(name);
}

void XcbShortcutRegistry::setShortcut(std::string_view name, std::optional<std::string> shortcut) {
    // A false answer from the store stops here, with no regrab and no notification.
    if (!store_.setShortcut(name, shortcut)) {
        return;
    }
    const std::string key(name);
    // Only names already in entries_ are regrabbed; the others just notify.
    if (const auto found = entries_.find(key); found != entries_.end()) {
        found->second.taken = false;  // a new key: whether it is free shows when it is grabbed
        grab(key);
    }
    notifyObservers(key);
}

void XcbShortcutRegistry::notifyObservers(const std::string& name) {
    const auto observers = observers_;  // an observer may remove itself
    for (const auto& [token, observer] : observers) {
        observer(name);
    }
}

std::string XcbShortcutRegistry::displayString(std::string_view name) const {
    const auto current = store_.shortcut(name);
    if (!current) {
        return {};
    }
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(*current), QKeySequence::PortableText);
    // Passing the stored text through QKeySequence normalises it before it is formatted for
    // display.
    return shortcutDisplayText(sequence.toString(QKeySequence::PortableText).toStdString());
}

bool XcbShortcutRegistry::isTaken(std::string_view name) const {
    const auto found = entries_.find(name);
    return found != entries_.end() && found->second.taken;
}

int XcbShortcutRegistry::addChangeObserver(ChangeObserver observer) {
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void XcbShortcutRegistry::removeChangeObserver(int token) {
    observers_.erase(token);
}

void XcbShortcutRegistry::setSuspended(bool suspended) {
    if (suspended == suspended_) {
        return;
    }
    suspended_ = suspended;
    // Dropping the armed key means a release after the switch runs nothing. regrabAll then leaves
    // every grab released while suspended and grabs anew on resume.
    armedKeycode_.reset();
    regrabAll();
}

void XcbShortcutRegistry::retryWhile(std::function<bool()> holderQuitting) {
    // Consulted on each conflict in tryGrab: while it answers true, the retry window restarts and
    // the name is not shown as taken.
    holderQuitting_ = std::move(holderQuitting);
}

bool XcbShortcutRegistry::isGrabbed(std::string_view name) const {
    const auto found = entries_.find(name);
    return found != entries_.end() && !found->second.grabs.empty();
}

void XcbShortcutRegistry::regrabAll() {
    for (auto& [name, entry] : entries_) {
        grab(name);
    }
}

void XcbShortcutRegistry::grab(const std::string& name) {
    Entry& entry = entries_[name];
    ungrab(entry);
    // Bumping attempt voids retries already posted for an older grab, and firstTry starts the
    // retry window.
    ++entry.attempt;
    entry.firstTry = std::chrono::steady_clock::now();
    if (suspended_ || connection_ == nullptr) {
        // While suspended the grabs stay released, but the flush still sends the ungrabs.
        if (connection_ != nullptr) {
            xcb_flush(connection_);
        }
        return;
    }
    tryGrab(name, entry.attempt);
}

void XcbShortcutRegistry::tryGrab(const std::string& name, int attempt) {
    Entry& entry = entries_[name];
    // A stale attempt, suspension or a missing root window ends a retry chain.
    if (attempt != entry.attempt || suspended_ || root_ == 0) {
        return;
    }
    const auto current = store_.shortcut(name);
    // A cleared shortcut holds no grab and is never taken.
    if (!current) {
        setTaken(name, false);
        return;
    }
    const auto wanted = grabsFor(*current);
    if (!wanted) {
        log_.error(
            "Cannot use the shortcut %{public}s for %{public}s: no such key on this keyboard",
            {*current, name});
        return;
    }
    std::vector<xcb_void_cookie_t> cookies;
    // Checked requests are all sent first and their answers collected after, so the whole set
    // costs one round trip.
    for (const Grab& g : *wanted) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, g.modifiers, g.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool conflict = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(
            xcb_request_check(connection_, cookies[i]));
        if (!error) {
            entry.grabs.push_back((*wanted)[i]);
        } else if (error->error_code == kBadAccess) {
            conflict = true;
        }
    }
    if (!conflict) {
        setTaken(name, false);
        return;
    }
    // Hold all of it or nothing: a half grab would work only with some lock states.
    ungrab(entry);
    xcb_flush(connection_);
    // While the holder is quitting, the window restarts, so retries go on past retryFor.
    // Otherwise, e.g. with retryFor of 5 s and retryInterval of 0.5 s, a held key is tried about
    // ten more times before the error is logged.
    const bool holderQuitting = holderQuitting_ && holderQuitting_();
    if (holderQuitting) {
        entry.firstTry = std::chrono::steady_clock::now();
    }
    setTaken(name, !holderQuitting);
    const auto elapsed = std::chrono::steady_clock::now() - entry.firstTry;
    if (elapsed >= timing_.retryFor) {
        log_.error("The shortcut %{public}s for %{public}s is taken by another program",
                   {*current, name});
        return;
    }
    // The weak pointer lets a retry that runs after destruction do nothing, and the captured
    // attempt ends it once the name was grabbed again.
    std::weak_ptr<int> alive = alive_;
    main_.postAfter(timing_.retryInterval, [this, alive, name, attempt] {
        if (alive.lock()) {
            tryGrab(name, attempt);
        }
    });
}

void XcbShortcutRegistry::setTaken(const std::string& name, bool taken) {
    // Observers hear only real changes of the taken flag.
    if (std::exchange(entries_[name].taken, taken) != taken) {
        notifyObservers(name);
    }
}

void XcbShortcutRegistry::ungrab(Entry& entry) {
    // One X grab serves every name with that key: it goes only with the last of them.
    for (const Grab& g : entry.grabs) {
        if (!heldForAnother(entry, g)) {
            xcb_ungrab_key(connection_, g.keycode, root_, g.modifiers);
        }
    }
    entry.grabs.clear();
}

// Compares exact keycode and modifier pairs across all other entries, in time linear in the total
// number of grabs.
bool XcbShortcutRegistry::heldForAnother(const Entry& entry, const Grab& grab) const {
    for (const auto& [name, other] : entries_) {
        if (&other == &entry) {
            continue;
        }
        for (const Grab& held : other.grabs) {
            if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) {
                return true;
            }
        }
    }
    return false;
}

bool XcbShortcutRegistry::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent by another client; masking it treats them like real ones.
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* key = static_cast<const xcb_key_press_event_t*>(message);
            // Only key events reported for the root window come from these grabs; the rest are
            // left to Qt.
            if (key->event != root_) {
                return false;
            }
            keyPressed(key->detail, key->state);
            // Root key events are consumed, so Qt never sees them.
            return true;
        }
        case XCB_KEY_RELEASE: {
            const auto* key = static_cast<const xcb_key_release_event_t*>(message);
            if (key->event != root_) {
                return false;
            }
            keyReleased(key->detail, key->time);
            return true;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = static_cast<xcb_mapping_notify_event_t*>(message);
            if (symbols_ != nullptr) {
                xcb_refresh_keyboard_mapping(symbols_, mapping);
            }
            readModifierMasks();
            regrabAll();
            return false;  // Qt reads the new keymap too
        }
        default:
            return false;
    }
}

void XcbShortcutRegistry::activateForCurrentKey(std::uintptr_t window) {
    // Works only while a handler runs, when handlerKeyTime_ is nonzero, and uses that release's
    // server time as the activation timestamp.
    if (connection_ == nullptr || handlerKeyTime_ == 0 || window == 0) {
        return;
    }
    // Interned on first need and cached; a failed intern is tried again on the next call.
    if (activeWindowAtom_ == XCB_ATOM_NONE) {
        const char* name = "_NET_ACTIVE_WINDOW";
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        if (auto* reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            activeWindowAtom_ = reply->atom;
            std::free(reply);
        }
        if (activeWindowAtom_ == XCB_ATOM_NONE) {
            return;
        }
    }
    requestActiveWindow(connection_, root_, activeWindowAtom_, static_cast<xcb_window_t>(window),
                        ActivationSource::application, handlerKeyTime_);
}

void XcbShortcutRegistry::keyPressed(std::uint8_t keycode, std::uint16_t state) {
    // Lock bits are masked off on both sides, so a press with Caps Lock on matches its grab, and
    // the first matching name wins.
    const auto held = static_cast<std::uint16_t>(state & relevantModifiers());
    for (const auto& [name, entry] : entries_) {
        for (const Grab& g : entry.grabs) {
            if (g.keycode == keycode && (g.modifiers & relevantModifiers()) == held) {
                armedKeycode_ = keycode;
                armedName_ = name;
                return;
            }
        }
    }
}

void XcbShortcutRegistry::keyReleased(std::uint8_t keycode, xcb_timestamp_t time) {
    // The modifiers may be let go first, so the release is matched by its key alone.
    if (armedKeycode_ != keycode) {
        return;
    }
    // Disarmed at once, so a second release of the same key cannot run the handler again.
    armedKeycode_.reset();
    const auto found = entries_.find(armedName_);
    if (found == entries_.end() || !found->second.handler) {
        return;
    }
    // Run outside the event filter: the handler may open windows or grab the keyboard.
    std::weak_ptr<int> alive = alive_;
    // The name is captured by value; if the registry is suspended or the name is gone by the time
    // the task runs, nothing happens.
    main_.post([this, alive, name = armedName_, time] {
        if (!alive.lock() || suspended_) {
            return;
        }
        const auto entry = entries_.find(name);
        if (entry != entries_.end() && entry->second.handler) {
            // Copied before the call, since the handler may replace its own entry's handler.
            const Handler handler = entry->second.handler;
            handlerKeyTime_ = time;
            handler();
            // handlerKeyTime_ is cleared only if the registry outlived the handler.
            if (alive.lock()) {
                handlerKeyTime_ = 0;
            }
        }
    });
}

}  // namespace quillark
