#include "platform/linux/XcbWorkspace.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillark {
namespace {

constexpr auto kReloadInterval = std::chrono::seconds(60);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, std::uint32_t longLength) {
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, longLength);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

}  // namespace

XcbWorkspace::XcbWorkspace(xcb_connection_t* connection, DesktopEntryIndex index,
                           const Clock& clock)
    : connection_(connection), index_(std::move(index)), clock_(clock) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    if (screens.rem > 0) {
        root_ = screens.data->root;
    }
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
}

xcb_atom_t XcbWorkspace::atom(const char* name) const {
    const auto cookie =
        xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<xcb_window_t> XcbWorkspace::activeWindow() const {
    if (root_ == 0 || activeWindowAtom_ == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto reply = property(connection_, root_, activeWindowAtom_, XCB_ATOM_WINDOW, 1);
    if (!reply || reply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    const auto window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return window;
}

std::optional<XcbWorkspace::WindowClass> XcbWorkspace::windowClass(xcb_window_t window) const {
    const auto reply = property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!reply || reply->type != XCB_ATOM_STRING) {
        return std::nullopt;
    }
    // Two NUL-terminated strings: instance, then class.
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string both(value,
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const auto nul = both.find('\0');
    WindowClass wmClass;
    wmClass.instance = both.substr(0, nul);
    if (nul != std::string::npos) {
        const std::string rest = both.substr(nul + 1);
        wmClass.className = rest.substr(0, rest.find('\0'));
    }
    if (wmClass.className.empty() && wmClass.instance.empty()) {
        return std::nullopt;
    }
    return wmClass;
}

std::optional<int> XcbWorkspace::windowPid(xcb_window_t window) const {
    if (pidAtom_ == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto reply = property(connection_, window, pidAtom_, XCB_ATOM_CARDINAL, 1);
    if (!reply || reply->type != XCB_ATOM_CARDINAL ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return static_cast<int>(
        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

std::optional<DesktopEntryIndex::Entry> XcbWorkspace::lookup(const WindowClass& wmClass) const {
    if (auto entry = index_.find(wmClass.className, wmClass.instance)) {
        return entry;
    }
    // An application installed since the last read: read the folders again,
    // but not on every copy from a program that has no desktop file.
    const auto now = clock_.continuousNow();
    if (lastReload_ && now - *lastReload_ < kReloadInterval) {
        return std::nullopt;
    }
    lastReload_ = now;
    index_.reload();
    return index_.find(wmClass.className, wmClass.instance);
}

std::optional<RunningApplication> XcbWorkspace::frontmostApplication() const {
    const auto window = activeWindow();
    if (!window) {
        return std::nullopt;
    }
    RunningApplication app;
    app.processID = windowPid(*window);
    if (const auto wmClass = windowClass(*window)) {
        const std::string& name =
            wmClass->className.empty() ? wmClass->instance : wmClass->className;
        if (const auto entry = lookup(*wmClass)) {
            app.bundleID = entry->id;
            app.name = entry->name.empty() ? name : entry->name;
        } else {
            app.bundleID = name;
            app.name = name;
        }
    }
    return app;
}

}  // namespace quillark
