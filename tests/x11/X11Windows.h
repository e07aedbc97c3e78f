#pragma once

// Reading what the X server shows, as another client would: the windows of a
// process, their properties and their pixels.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillark::test {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

inline xcb_window_t rootWindow(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a CARDINAL property; empty when it is missing.
inline std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window,
                                            const char* name) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, name), XCB_ATOM_CARDINAL, 0, 1u << 20),
        nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

struct ShownWindow {
    xcb_window_t id = 0;
    xcb_window_t parent = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Every viewable window (at any depth) whose _NET_WM_PID is `pid`.
inline std::vector<ShownWindow> shownWindowsOf(xcb_connection_t* c, std::uint32_t pid) {
    std::vector<ShownWindow> found;
    std::vector<xcb_window_t> pending{rootWindow(c)};
    while (!pending.empty()) {
        const xcb_window_t parent = pending.back();
        pending.pop_back();
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
        if (!tree) {
            continue;  // gone meanwhile
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            pending.push_back(window);
            const auto owner = cardinals(c, window, "_NET_WM_PID");
            if (owner.empty() || owner[0] != pid) {
                continue;
            }
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                found.push_back({window, parent, geometry->width, geometry->height});
            }
        }
    }
    return found;
}

// The process's icon as a tray host shows it: a small window of the process
// that the host has taken into a window of its own.
inline std::optional<ShownWindow> embeddedTrayIcon(xcb_connection_t* c, std::uint32_t pid) {
    for (const ShownWindow& window : shownWindowsOf(c, pid)) {
        const auto parentOwner = cardinals(c, window.parent, "_NET_WM_PID");
        const bool parentIsOurs = !parentOwner.empty() && parentOwner[0] == pid;
        if (window.parent != rootWindow(c) && !parentIsOurs && window.width <= 64 &&
            window.height <= 64) {
            return window;
        }
    }
    return std::nullopt;
}

// The pixel values the window shows now, row by row (empty when unreadable).
inline std::vector<std::uint32_t> pixelsOf(xcb_connection_t* c, const ShownWindow& window) {
    XcbReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0,
                                          window.width, window.height, ~0u),
                            nullptr));
    if (!image || image->depth < 24) {
        return {};
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    std::vector<std::uint32_t> pixels;
    for (int offset = 0; offset + 4 <= length; offset += 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + offset, 4);
        pixels.push_back(image->depth == 24 ? (pixel & 0x00ffffffu) : pixel);
    }
    return pixels;
}

// How many different pixel values the window shows now (0 when unreadable).
inline std::size_t distinctPixels(xcb_connection_t* c, const ShownWindow& window) {
    const std::vector<std::uint32_t> pixels = pixelsOf(c, window);
    return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

}  // namespace quillark::test
