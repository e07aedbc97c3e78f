#include "platform/linux/X11ProgramLookup.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/ProcessExecutable.h"
#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

// Windows nest a few levels deep at most; a longer chain is a broken tree.
constexpr int kMaxDepth = 16;
// More windows than a desktop has managed at once.
constexpr std::uint32_t kMaxToplevels = 4096;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Client ids with process ids came with version 1.2 of the extension.
bool hasClientProcessIDs(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    const XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    return version && (version->server_major > 1 ||
                       (version->server_major == 1 && version->server_minor >= 2));
}

// The value of a 32-bit property of one value (a window or a cardinal).
std::optional<std::uint32_t> single(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    if (reply == nullptr || reply->type != type || reply->format != 32 ||
        xcb_get_property_value_length(reply) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
}

}  // namespace

X11ProgramLookup::X11ProgramLookup(xcb_connection_t* connection) : c_(connection) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    idMask_ = setup->resource_id_mask;
    if (const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup); screens.rem > 0) {
        root_ = screens.data->root;
    }
    clientLeader_ = intern(c_, "WM_CLIENT_LEADER");
    activeWindow_ = intern(c_, "_NET_ACTIVE_WINDOW");
    clientList_ = intern(c_, "_NET_CLIENT_LIST");
    pid_ = intern(c_, "_NET_WM_PID");
    resources_ = hasClientProcessIDs(c_);
}

ProgramTraits X11ProgramLookup::lookup(xcb_window_t window) const {
    ProgramTraits program;
    if (window == XCB_NONE) {
        return program;
    }
    const auto windows = describers(window);
    if (windows.empty()) {
        return program;
    }
    program.client = clientOf(window);
    std::optional<std::uint32_t> windowPid;
    for (const xcb_window_t describer : windows) {
        if (auto names = wmClass(describer)) {
            program.windowInstance = std::move(names->instance);
            program.windowClass = std::move(names->className);
            windowPid = value(describer, pid_, XCB_ATOM_CARDINAL);
            break;
        }
    }
    program.processID = clientProcess(window);
    if (!program.processID) {
        if (!windowPid) {
            windowPid = value(window, pid_, XCB_ATOM_CARDINAL);
        }
        if (windowPid && *windowPid > 0) {
            program.processID = static_cast<int>(*windowPid);
        }
    }
    if (program.windowClass.empty() && program.windowInstance.empty()) {
        if (auto names = siblingClass(window, program.processID)) {
            program.windowInstance = std::move(names->instance);
            program.windowClass = std::move(names->className);
        }
    }
    if (program.processID) {
        program.executable = ProcessExecutable::name(*program.processID);
    }
    return program;
}

std::vector<xcb_window_t> X11ProgramLookup::describers(xcb_window_t window) const {
    std::vector<xcb_window_t> windows = {window};
    // Up to the window just below the root: a toolkit's widget window lies in
    // the toplevel that carries the names (and a window manager's frame around it).
    xcb_window_t current = window;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr));
        if (!tree && current == window) {
            return {};
        }
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) {
            break;
        }
        current = tree->parent;
        windows.push_back(current);
    }
    if (const auto leader = value(window, clientLeader_, XCB_ATOM_WINDOW);
        leader && *leader != XCB_NONE && *leader != window) {
        windows.insert(windows.begin() + 1, *leader);
    }
    return windows;
}

std::optional<WmClass> X11ProgramLookup::siblingClass(xcb_window_t window,
                                                      std::optional<int> process) const {
    const std::vector<xcb_window_t> windows = toplevels();
    for (const xcb_window_t other : windows) {
        if (other != window && clientOf(other) == clientOf(window)) {
            if (auto names = wmClass(other)) {
                return names;
            }
        }
    }
    if (!process || pid_ == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // A program with more than one connection (its clipboard on one, its
    // windows on another) tells its process id on its windows. All requests
    // first, then the replies: one round trip for the whole list.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t other : windows) {
        cookies.push_back(xcb_get_property(c_, 0, other, pid_, XCB_ATOM_CARDINAL, 0, 1));
    }
    std::vector<xcb_window_t> same;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, cookies[i], nullptr));
        if (const auto pid = single(reply.get(), XCB_ATOM_CARDINAL);
            pid && static_cast<int>(*pid) == *process) {
            same.push_back(windows[i]);
        }
    }
    for (const xcb_window_t other : same) {
        if (auto names = wmClass(other)) {
            return names;
        }
    }
    return std::nullopt;
}

std::vector<xcb_window_t> X11ProgramLookup::toplevels() const {
    if (root_ == XCB_NONE) {
        return {};
    }
    // All requests first, then the replies.
    const auto ask = [this](xcb_atom_t name, std::uint32_t length) {
        return name == XCB_ATOM_NONE
                   ? std::optional<xcb_get_property_cookie_t>()
                   : xcb_get_property(c_, 0, root_, name, XCB_ATOM_WINDOW, 0, length);
    };
    const auto active = ask(activeWindow_, 1);
    const auto managed = ask(clientList_, kMaxToplevels);
    const auto tree = xcb_query_tree(c_, root_);
    const auto windowsOf = [this](const std::optional<xcb_get_property_cookie_t>& cookie) {
        std::vector<xcb_window_t> list;
        if (!cookie) {
            return list;
        }
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, *cookie, nullptr));
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            const auto* values =
                static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            list.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        return list;
    };
    std::vector<xcb_window_t> windows = windowsOf(active);
    const auto list = windowsOf(managed);
    windows.insert(windows.end(), list.begin(), list.end());
    // Without a window manager (or for windows it leaves alone) the toplevels
    // are the root's children.
    if (const XcbReply<xcb_query_tree_reply_t> children(xcb_query_tree_reply(c_, tree, nullptr));
        children) {
        const xcb_window_t* first = xcb_query_tree_children(children.get());
        windows.insert(windows.end(), first,
                       first + xcb_query_tree_children_length(children.get()));
    }
    // Each once, in the first place it came.
    std::vector<xcb_window_t> unique;
    unique.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        if (window != XCB_NONE && std::find(unique.begin(), unique.end(), window) == unique.end()) {
            unique.push_back(window);
        }
    }
    return unique;
}

std::optional<WmClass> X11ProgramLookup::wmClass(xcb_window_t window) const {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    return WmClass::fromReply(reply.get());
}

std::optional<std::uint32_t> X11ProgramLookup::value(xcb_window_t window, xcb_atom_t name,
                                                     xcb_atom_t type) const {
    if (name == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 1), nullptr));
    return single(reply.get(), type);
}

std::optional<int> X11ProgramLookup::clientProcess(xcb_window_t window) const {
    if (!resources_) {
        return std::nullopt;
    }
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids(c_, 1, &spec), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) >= 1) {
            const auto pid = static_cast<int>(*xcb_res_client_id_value_value(ids.data));
            if (pid > 0) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillark
