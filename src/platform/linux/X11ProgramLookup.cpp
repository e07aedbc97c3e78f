#include "platform/linux/X11ProgramLookup.h"

#include <xcb/res.h>

#include <cstring>

#include "platform/linux/ProcessExecutable.h"
#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

// Windows nest a few levels deep at most; a longer chain is a broken tree.
constexpr int kMaxDepth = 16;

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

}  // namespace

X11ProgramLookup::X11ProgramLookup(xcb_connection_t* connection) : c_(connection) {
    clientLeader_ = intern(c_, "WM_CLIENT_LEADER");
    pid_ = intern(c_, "_NET_WM_PID");
    resources_ = hasClientProcessIDs(c_);
}

ProgramTraits X11ProgramLookup::lookup(xcb_window_t window) const {
    ProgramTraits program;
    if (window == XCB_NONE) {
        return program;
    }
    std::optional<std::uint32_t> windowPid;
    for (const xcb_window_t describer : describers(window)) {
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
    if (program.processID) {
        program.executable = ProcessExecutable::name(*program.processID);
    }
    return program;
}

std::vector<xcb_window_t> X11ProgramLookup::describers(xcb_window_t window) const {
    std::vector<xcb_window_t> windows = {window};
    if (const auto leader = value(window, clientLeader_, XCB_ATOM_WINDOW);
        leader && *leader != XCB_NONE && *leader != window) {
        windows.push_back(*leader);
    }
    // Up to the window just below the root: a toolkit's widget window lies in
    // the toplevel that carries the names (and a window manager's frame around it).
    xcb_window_t current = window;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) {
            break;
        }
        current = tree->parent;
        windows.push_back(current);
    }
    return windows;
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
    if (!reply || reply->type != type || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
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
