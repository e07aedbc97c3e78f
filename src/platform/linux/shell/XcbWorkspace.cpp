/*
 * Describes the frontmost program by reading the window manager's _NET_ACTIVE_WINDOW on the root
 * window, then that window's _NET_WM_PID and WM_CLASS, over the GUI's own XCB connection, and
 * names it through the desktop-entry index. Each RunningApplication it hands out shares one
 * Activator, which sends the EWMH activation request and judges whether the program is in front;
 * the workspace's destructor detaches it, so copies that outlive the workspace answer without
 * touching the connection. Watching activation installs a native event filter that spots
 * PropertyNotify on the root and queues the handler onto the event loop, after widening the root's
 * event mask so those events arrive. Atoms are interned once in the constructor and stay
 * XCB_ATOM_NONE without a connection, which the helpers check before asking the server.
 */
#include "platform/linux/shell/XcbWorkspace.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/ProcessExecutable.h"
#include "platform/linux/shell/ActiveWindowRequest.h"

#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

template <typename T>
using Reply = XcbReply<T>;

// A blocking round trip. `longLength` counts 32-bit units, so 1 fetches one window id or cardinal
// and 256 up to 1024 bytes of WM_CLASS. A failed request gives an empty Reply, which callers test
// before reading.
Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, std::uint32_t longLength) {
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, longLength);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

// The window manager's active window; nothing when it names none.
std::optional<xcb_window_t> activeWindowOf(xcb_connection_t* c, xcb_window_t root,
                                           xcb_atom_t activeWindowAtom) {
    if (root == 0 || activeWindowAtom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto reply = property(c, root, activeWindowAtom, XCB_ATOM_WINDOW, 1);
    // The type check and the four-byte minimum turn an unset property, one of another type or a
    // short value into nothing before the value is read as a 32-bit id.
    if (!reply || reply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

std::optional<int> windowPidOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    if (pidAtom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The process id is only as reliable as what the client wrote into _NET_WM_PID; it is read as
    // unsigned 32 bits and cast to int.
    const auto reply = property(c, window, pidAtom, XCB_ATOM_CARDINAL, 1);
    if (!reply || reply->type != XCB_ATOM_CARDINAL ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return static_cast<int>(
        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

}  // namespace

// Sends the EWMH activation request for a remembered window, and tells
// whether it is in front. Outlived by RunningApplication values, so it stops
// working when the workspace goes.
class XcbWorkspace::Activator final : public ApplicationActivator {
  public:
    // Root and atoms are copied by value; only the connection can change, and only through detach,
    // so every method loads it first and falls back when it is null.
    Activator(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindowAtom,
              xcb_atom_t pidAtom)
        : connection_(connection),
          root_(root),
          activeWindowAtom_(activeWindowAtom),
          pidAtom_(pidAtom) {}

    bool activate(const RunningApplication& app) override {
        xcb_connection_t* c = connection_.load();
        // False means no request was sent: no connection, no remembered window, or no
        // _NET_ACTIVE_WINDOW atom. True only means the message went out, not that the window came
        // forward.
        if (c == nullptr || app.window == 0 || activeWindowAtom_ == XCB_ATOM_NONE) {
            return false;
        }
        // A request on the user's behalf (like a pager), which window managers
        // honour without focus-stealing prevention.
        requestActiveWindow(c, root_, activeWindowAtom_, app.window, ActivationSource::user,
                            XCB_CURRENT_TIME);
        return true;
    }

    bool isInFront(const RunningApplication& app) const override {
        xcb_connection_t* c = connection_.load();
        // The defaults lean to true: no connection, no window, or a window manager that publishes
        // no active window. Only an explicit None counts as nothing in front.
        if (c == nullptr || app.window == 0) {
            return true;
        }
        const auto active = activeWindowOf(c, root_, activeWindowAtom_);
        if (!active) {
            return true;  // no window manager that says
        }
        if (*active == XCB_WINDOW_NONE) {
            return false;
        }
        // The X server hands a closed window's id to the next program that
        // connects: the same id from another process is another window.
        const auto activePid = windowPidOf(c, *active, pidAtom_);
        // Example: same window id but pids 100 and 200 gives false; if either pid is unknown the
        // id alone decides and gives true. A different window counts only when both pids are known
        // and equal.
        if (*active == app.window) {
            return !app.processID || !activePid || activePid == app.processID;
        }
        // A dialog the program raised in front of its window is still the program.
        return app.processID && activePid == app.processID;
    }

    // The defaults here are the reverse of isInFront: no connection gives true, no active window
    // gives false. With a pid, "other" means neither this process nor the application's; without
    // one, any window with a non-empty WM_CLASS instance or class counts as another program.
    bool isOtherProgramInFront(const RunningApplication& app, int ownProcessID) const override {
        xcb_connection_t* c = connection_.load();
        if (c == nullptr) {
            return true;
        }
        const auto active = activeWindowOf(c, root_, activeWindowAtom_);
        if (!active || *active == XCB_WINDOW_NONE) {
            return false;
        }
        const auto activePid = windowPidOf(c, *active, pidAtom_);
        if (activePid) {
            return activePid != ownProcessID && activePid != app.processID;
        }
        const auto wmClass =
            WmClass::fromReply(property(c, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256).get());
        return wmClass && (!wmClass->instance.empty() || !wmClass->className.empty());
    }

    // Called from the workspace's destructor; afterwards every method takes its null-connection
    // branch.
    void detach() { connection_.store(nullptr); }

  private:
    std::atomic<xcb_connection_t*> connection_;
    xcb_window_t root_;
    xcb_atom_t activeWindowAtom_;
    xcb_atom_t pidAtom_;
};

// Sees the root window's _NET_ACTIVE_WINDOW change among the events Qt reads
// and calls the handler from the event loop afterwards (the handler queries
// the server, which must not happen inside Qt's event dispatch).
class XcbWorkspace::ActiveWindowFilter final : public QAbstractNativeEventFilter {
  public:
    // Installs itself at once, so setActivationHandler only builds one when a QCoreApplication
    // exists; the destructor removes it only if the application still does.
    ActiveWindowFilter(xcb_window_t root, xcb_atom_t atom, Handler handler)
        : root_(root), atom_(atom), handler_(std::move(handler)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ActiveWindowFilter() override {
        if (auto* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    // Always returns false, so Qt still handles every event it sees here.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Masking with 0x7f drops the bit that marks events delivered by SendEvent, so such
        // PropertyNotify events match too.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == root_ && notify->atom == atom_) {
            // Queued on `context_`, which is destroyed with the filter, so a pending call is
            // dropped rather than run on a deleted `this`.
            QMetaObject::invokeMethod(
                &context_,
                [this] {
                    if (handler_) {
                        handler_();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    xcb_window_t root_;
    xcb_atom_t atom_;
    Handler handler_;
    QObject context_;  // queued calls end with the filter
};

XcbWorkspace::XcbWorkspace(xcb_connection_t* connection, DesktopEntryIndex index)
    : connection_(connection), index_(std::move(index)) {
    if (connection_ != nullptr) {
        // `resource_id_mask` marks the id bits a client picks itself; its complement keeps the
        // part that names the connection. Example: mask 0x001FFFFF makes window 0x04A00007 belong
        // to client 0x04A00000.
        clientMask_ = ~xcb_get_setup(connection_)->resource_id_mask;
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Only the first screen's root is used; with no screens `root_` stays 0 and the active
        // window is never read.
        if (screens.rem > 0) {
            root_ = screens.data->root;
        }
        activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
        pidAtom_ = atom("_NET_WM_PID");
    }
    // Built even without a connection; its methods then see a null connection and take their
    // fallbacks.
    activator_ = std::make_shared<Activator>(connection_, root_, activeWindowAtom_, pidAtom_);
}

XcbWorkspace::~XcbWorkspace() {
    activator_->detach();
}

void XcbWorkspace::setActivationHandler(Handler handler) {
    // Dropping the old filter first means a null handler, or missing connection, root, atom or
    // application, leaves none installed.
    filter_.reset();
    if (!handler || connection_ == nullptr || root_ == 0 || activeWindowAtom_ == XCB_ATOM_NONE ||
        QCoreApplication::instance() == nullptr) {
        return;
    }
    // The root's event mask is widened before the filter exists, so no PropertyNotify is selected
    // without something to see it.
    watchRootProperties();
    filter_ = std::make_unique<ActiveWindowFilter>(root_, activeWindowAtom_, std::move(handler));
}

// Adds PropertyChange to what this client already selects on the root window
// (Qt selects some events there itself; replacing its mask would lose them).
void XcbWorkspace::watchRootProperties() {
    const auto cookie = xcb_get_window_attributes(connection_, root_);
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, cookie, nullptr));
    // If the attributes can't be read, the mask written is PropertyChange alone.
    const std::uint32_t mask =
        (reply ? reply->your_event_mask : 0U) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // Flushed so the new mask reaches the server now rather than with the next request.
    xcb_flush(connection_);
}

bool XcbWorkspace::openURL(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

xcb_atom_t XcbWorkspace::atom(const char* name) const {
    // only_if_exists is 1, so no atom is created; a name the server doesn't know comes back as
    // XCB_ATOM_NONE, as does a failed request.
    const auto cookie =
        xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<xcb_window_t> XcbWorkspace::activeWindow() const {
    const auto window = activeWindowOf(connection_, root_, activeWindowAtom_);
    // An active window of None is folded into "nothing" here, unlike in Activator::isInFront,
    // which tells the two apart.
    if (!window || *window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return window;
}

std::optional<WmClass> XcbWorkspace::windowClass(xcb_window_t window) const {
    return WmClass::fromReply(
        property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256).get());
}

std::optional<int> XcbWorkspace::windowPid(xcb_window_t window) const {
    return windowPidOf(connection_, window, pidAtom_);
}

std::optional<DesktopEntryIndex::Entry> XcbWorkspace::lookup(const RunningApplication& app) const {
    // Tried in order: class and instance, then the same after a refresh when the index changed on
    // disk, then the executable name as an instance with an empty class.
    if (auto entry = index_.find(app.windowClass, app.windowInstance)) {
        return entry;
    }
    // An application installed since the folders were read: its own entry
    // names it before a guess from the program's name may name it wrongly
    // (a snap's entry besides the packaged one running the same program).
    if (index_.refresh()) {
        if (auto entry = index_.find(app.windowClass, app.windowInstance)) {
            return entry;
        }
    }
    if (app.executable.empty()) {
        return std::nullopt;
    }
    return index_.find({}, app.executable);
}

void XcbWorkspace::identify(RunningApplication& app) const {
    // The fallback name prefers the class, then the instance, then the executable; with all three
    // empty the application keeps no identity or name.
    const std::string& own = !app.windowClass.empty()      ? app.windowClass
                             : !app.windowInstance.empty() ? app.windowInstance
                                                           : app.executable;
    if (own.empty()) {
        return;
    }
    if (const auto entry = lookup(app)) {
        app.bundleID = entry->id;
        // An entry with an empty display name still gives its id, with the fallback name shown.
        app.name = entry->name.empty() ? own : entry->name;
    } else {
        app.bundleID = own;
        app.name = own;
    }
}

std::optional<RunningApplication> XcbWorkspace::frontmostApplication() const {
    const auto window = activeWindow();
    if (!window) {
        return std::nullopt;
    }
    RunningApplication app;
    app.window = *window;
    app.client = *window & clientMask_;
    app.activator = activator_;
    // The executable is read only when the window gave a pid; otherwise it stays empty and lookup
    // cannot fall back to it.
    app.processID = windowPid(*window);
    if (app.processID) {
        app.executable = ProcessExecutable::name(*app.processID);
    }
    if (const auto wmClass = windowClass(*window)) {
        app.windowInstance = wmClass->instance;
        app.windowClass = wmClass->className;
    }
    identify(app);
    return app;
}

std::optional<RunningApplication> XcbWorkspace::applicationOf(const ProgramTraits& program) const {
    // Built from stored traits alone: no window or activator is set, so no activation request can
    // be sent for it.
    if (!program.known()) {
        return std::nullopt;
    }
    RunningApplication app;
    app.processID = program.processID;
    app.windowInstance = program.windowInstance;
    app.windowClass = program.windowClass;
    app.executable = program.executable;
    app.client = program.client;
    identify(app);
    return app;
}

}  // namespace quillark
