/*
 * Lists the programs that have ordinary windows on the X display and looks up installed
 * applications in a desktop-entry index. For running ones it reads the client list from the root
 * and sends four property requests per window before collecting any reply. It keeps windows that
 * are normal, not skipped from the taskbar and not of this process. Each is named by the desktop
 * entry matching its WM_CLASS, or else by the class itself. Lookups by id or by file go straight
 * to the index.
 */
#include "platform/linux/shell/XcbApplicationCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/WmClass.h"

namespace quillark {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    // only_if_exists is 1, so an atom nobody has created yet comes back as XCB_ATOM_NONE instead
    // of being made.
    const auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type, std::uint32_t longLength) {
    // Offset 0 and no delete; longLength counts 32-bit units, so 4096 reads up to 4096 window ids.
    return xcb_get_property(c, 0, window, name, type, 0, longLength);
}

// The 32-bit values of a property of the given type (atoms, windows, cardinals).
std::vector<std::uint32_t> values(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                  xcb_atom_t type) {
    PropertyReply reply(xcb_get_property_reply(c, cookie, nullptr));
    // A missing reply, another type or a non-32-bit format all yield an empty list, which callers
    // treat as an absent property.
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return {data, data + count};
}

bool holds(const std::vector<std::uint32_t>& list, xcb_atom_t atom) {
    // XCB_ATOM_NONE never counts as held, so an atom the server lacks cannot match a zero in the
    // list.
    return atom != XCB_ATOM_NONE &&
           std::find(list.begin(), list.end(), static_cast<std::uint32_t>(atom)) != list.end();
}

}  // namespace

XcbApplicationCatalog::XcbApplicationCatalog(xcb_connection_t* connection, DesktopEntryIndex index,
                                             std::optional<std::string> ownBundleID,
                                             int ownProcessID)
    : connection_(connection),
      index_(std::move(index)),
      ownBundleID_(std::move(ownBundleID)),
      ownProcessID_(ownProcessID) {
    if (connection_ == nullptr) {
        return;  // no display: installed applications only
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    if (screens.rem > 0) {
        root_ = screens.data->root;
    }
    // Interned without creating them; if _NET_CLIENT_LIST is unknown, clientWindows returns
    // nothing.
    atoms_.clientList = intern(connection_, "_NET_CLIENT_LIST");
    atoms_.windowType = intern(connection_, "_NET_WM_WINDOW_TYPE");
    atoms_.typeNormal = intern(connection_, "_NET_WM_WINDOW_TYPE_NORMAL");
    atoms_.state = intern(connection_, "_NET_WM_STATE");
    atoms_.skipTaskbar = intern(connection_, "_NET_WM_STATE_SKIP_TASKBAR");
    atoms_.pid = intern(connection_, "_NET_WM_PID");
}

void XcbApplicationCatalog::reload() {
    index_.reload();
}

std::vector<xcb_window_t> XcbApplicationCatalog::clientWindows() const {
    if (connection_ == nullptr || root_ == 0 || atoms_.clientList == XCB_ATOM_NONE) {
        return {};
    }
    const auto list =
        values(connection_, ask(connection_, root_, atoms_.clientList, XCB_ATOM_WINDOW, 4096),
               XCB_ATOM_WINDOW);
    return {list.begin(), list.end()};
}

XcbApplicationCatalog::WindowRequests XcbApplicationCatalog::request(xcb_window_t window) const {
    // Only sends the requests; identity collects the answers later. WM_CLASS is read as up to 256
    // units, that is 1024 bytes.
    return {ask(connection_, window, atoms_.windowType, XCB_ATOM_ATOM, 32),
            ask(connection_, window, atoms_.state, XCB_ATOM_ATOM, 32),
            ask(connection_, window, atoms_.pid, XCB_ATOM_CARDINAL, 1),
            ask(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256)};
}

std::optional<std::string> XcbApplicationCatalog::identity(const WindowRequests& requests) const {
    // Every reply is taken, even when an earlier one already rules the window out.
    const auto types = values(connection_, requests.type, XCB_ATOM_ATOM);
    const auto states = values(connection_, requests.state, XCB_ATOM_ATOM);
    const auto pid = values(connection_, requests.pid, XCB_ATOM_CARDINAL);
    PropertyReply wmClass(xcb_get_property_reply(connection_, requests.wmClass, nullptr));

    // A window without a type is a normal one (EWMH).
    const bool ordinary =
        (types.empty() || holds(types, atoms_.typeNormal)) && !holds(states, atoms_.skipTaskbar);
    // _NET_WM_PID is a single cardinal; a window that does not set it is never taken for this
    // process's own.
    const bool own = !pid.empty() && static_cast<int>(pid.front()) == ownProcessID_;
    const auto names = WmClass::fromReply(wmClass.get());
    if (!ordinary || own || !names) {
        return std::nullopt;
    }
    // The index is matched on class and instance together. Without a hit the class names the
    // application, or the instance when the class is empty, e.g. class "" with instance "term"
    // gives "term".
    if (const auto entry = index_.find(names->className, names->instance)) {
        return entry->id;
    }
    return names->className.empty() ? names->instance : names->className;
}

std::vector<std::string> XcbApplicationCatalog::runningApplicationIDs() const {
    // All requests first, then the replies: one round trip for the whole list.
    std::vector<WindowRequests> requests;
    for (const auto window : clientWindows()) {
        requests.push_back(request(window));
    }
    std::vector<std::string> ids;
    for (const auto& r : requests) {
        // Windows ruled out by identity are skipped, and nothing removes repeats, so an
        // application with three windows appears three times.
        if (auto id = identity(r)) {
            ids.push_back(std::move(*id));
        }
    }
    return ids;
}

std::optional<ApplicationCatalog::Application> XcbApplicationCatalog::application(
    const std::string& bundleID) const {
    const auto entry = index_.entry(bundleID);
    if (!entry) {
        return std::nullopt;
    }
    // An entry without a name shows its id instead.
    return Application{entry->id, entry->name.empty() ? entry->id : entry->name, entry->icon};
}

std::optional<ApplicationCatalog::Application> XcbApplicationCatalog::applicationInFile(
    const std::filesystem::path& file) const {
    const auto entry = index_.entryInFile(file);
    if (!entry) {
        return std::nullopt;
    }
    return Application{entry->id, entry->name.empty() ? entry->id : entry->name, entry->icon};
}

}  // namespace quillark
