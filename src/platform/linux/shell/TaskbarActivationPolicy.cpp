/*
 * Keeps the activation policy and mirrors it onto the application's titled X11 windows as the
 * skip-taskbar state. An application-wide Qt event filter catches each titled window's Show event
 * and rewrites its _NET_WM_STATE property before the window is mapped. setPolicy instead sends
 * every visible titled window's request to the window manager through the root. Both paths share
 * the connection, root and atoms set up once in the constructor, and both do nothing without a
 * connection or the _NET_WM_STATE atom.
 */
#include "platform/linux/shell/TaskbarActivationPolicy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quillark {
namespace {

// The EWMH action and source values of a _NET_WM_STATE client message: remove, add, and a request
// from an ordinary application.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

TaskbarActivationPolicy::TaskbarActivationPolicy(xcb_connection_t* connection,
                                                 ActivationPolicyValue initial)
    : connection_(connection), policy_(initial) {
    if (connection_ != nullptr) {
        // The first screen's root receives the state-change messages; with no screens it stays 0.
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        if (screens.rem > 0) {
            root_ = screens.data->root;
        }
        wmState_ = atom("_NET_WM_STATE");
        skipTaskbar_ = atom("_NET_WM_STATE_SKIP_TASKBAR");
    }
    if (auto* app = QGuiApplication::instance()) {
        app->installEventFilter(this);
    }
}

TaskbarActivationPolicy::~TaskbarActivationPolicy() {
    if (auto* app = QGuiApplication::instance()) {
        app->removeEventFilter(this);
    }
}

// only_if_exists is 0, so the server creates a missing atom; a failed reply yields XCB_ATOM_NONE,
// which turns both apply paths off when it is _NET_WM_STATE.
xcb_atom_t TaskbarActivationPolicy::atom(const char* name) const {
    const auto cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool TaskbarActivationPolicy::isTitled(const QWindow& window) {
    const Qt::WindowType type = window.type();
    return (type == Qt::Window || type == Qt::Dialog) &&
           !window.flags().testFlag(Qt::FramelessWindowHint);
}

// An equal policy returns early. Otherwise only visible titled windows are told now, because
// hidden ones get the new value from the filter when they are shown.
void TaskbarActivationPolicy::setPolicy(ActivationPolicyValue policy) {
    if (policy == policy_) {
        return;
    }
    policy_ = policy;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (isTitled(*window) && window->isVisible()) {
            applyToMapped(*window);
        }
    }
}

bool TaskbarActivationPolicy::eventFilter(QObject* watched, QEvent* event) {
    // A window gets its show event before it is mapped: the moment to set the property.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (isTitled(*window)) {
            applyToUnmapped(*window);
        }
    }
    // The event is never consumed, so Qt still shows the window.
    return false;
}

void TaskbarActivationPolicy::applyToUnmapped(QWindow& window) {
    if (connection_ == nullptr || wmState_ == XCB_ATOM_NONE || window.handle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Reads up to 64 32-bit values of the current state, so states set by Qt or by others are
    // kept.
    const auto cookie = xcb_get_property(connection_, 0, id, wmState_, XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(
        xcb_get_property_reply(connection_, cookie, nullptr));
    std::vector<xcb_atom_t> states;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // xcb reports the value length in bytes; dividing by 4 gives the atom count, e.g. 12 bytes
        // hold 3 states.
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Erasing first keeps one copy at most: an accessory window ends with exactly one skip-taskbar
    // entry and a regular one with none.
    std::erase(states, skipTaskbar_);
    if (policy_ == ActivationPolicyValue::accessory) {
        states.push_back(skipTaskbar_);
    }
    // REPLACE writes the whole edited list back, and the flush sends it at once.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, wmState_, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection_);
}

void TaskbarActivationPolicy::applyToMapped(QWindow& window) {
    if (connection_ == nullptr || wmState_ == XCB_ATOM_NONE || window.handle() == nullptr) {
        return;
    }
    // Zero-initialising leaves the second property and the remaining data fields at 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = wmState_;
    message.data.data32[0] = policy_ == ActivationPolicyValue::accessory ? kStateAdd : kStateRemove;
    message.data.data32[1] = skipTaskbar_;
    message.data.data32[3] = kSourceApplication;
    // Sent to the root with the substructure masks, so the window manager, which selects those,
    // receives the request.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

}  // namespace quillark
