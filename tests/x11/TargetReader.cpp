// A requestor that reads one target of the clipboard as X11 programs do,
// taking it in pieces (INCR) when the owner sends it so:
//   x11_target_reader TARGET OUTFILE [ABANDON_AFTER [exit]]
// Writes the bytes to OUTFILE and prints
//   "type=NAME format=BITS bytes=N pieces=K"
// (pieces=0: sent in one piece), or "refused", or "timeout". With
// ABANDON_AFTER, it stops taking pieces after that many, prints
// "abandoned" and waits, its window still there, until killed; with "exit"
// after it, it leaves at once instead, its window going with it.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "XcbOwner.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;
using Clock = std::chrono::steady_clock;

// The next event of `kind` for `window` (and `property`, for property
// changes that are new values), or nothing within thirty seconds.
XcbReply<xcb_generic_event_t> await(xcb_connection_t* c, std::uint8_t kind, xcb_window_t window,
                                    xcb_atom_t property = XCB_NONE) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c) != 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if ((event->response_type & 0x7F) != kind) {
            continue;
        }
        if (kind == XCB_SELECTION_NOTIFY &&
            reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->requestor == window) {
            return event;
        }
        const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
        if (kind == XCB_PROPERTY_NOTIFY && change->window == window && change->atom == property &&
            change->state == XCB_PROPERTY_NEW_VALUE) {
            return event;
        }
    }
    return nullptr;
}

// Takes the property whole, deleting it: that asks an INCR sender for more.
XcbReply<xcb_get_property_reply_t> take(xcb_connection_t* c, xcb_window_t window,
                                        xcb_atom_t property) {
    return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF),
        nullptr));
}

std::string bytesOf(const xcb_get_property_reply_t& reply) {
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(&reply));
    return {static_cast<const char*>(xcb_get_property_value(&reply)), length};
}

std::string nameOf(xcb_connection_t* c, xcb_atom_t a) {
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
    if (!reply) {
        return "?";
    }
    return {xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: x11_target_reader TARGET OUTFILE [ABANDON_AFTER [exit]]\n");
        return 2;
    }
    const int abandonAfter = argc >= 4 ? std::atoi(argv[3]) : -1;
    const bool exitOnAbandon = argc == 5 && std::string(argv[4]) == "exit";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t property = atom(c, "QUILLARK_READ");
    const xcb_atom_t incr = atom(c, "INCR");
    xcb_convert_selection(c, window, atom(c, "CLIPBOARD"), atom(c, argv[1]), property,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto notify = await(c, XCB_SELECTION_NOTIFY, window);
    if (!notify) {
        std::printf("timeout\n");
        return 0;
    }
    if (reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE) {
        std::printf("refused\n");
        return 0;
    }
    auto first = take(c, window, property);
    if (!first) {
        std::printf("timeout\n");
        return 0;
    }
    std::string bytes;
    xcb_atom_t type = first->type;
    int format = first->format;
    int pieces = 0;
    if (type != incr) {
        bytes = bytesOf(*first);
    } else {
        xcb_flush(c);
        for (;;) {
            if (pieces == abandonAfter) {
                std::printf("abandoned\n");
                std::fflush(stdout);
                if (exitOnAbandon) {
                    return 0;
                }
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            }
            if (!await(c, XCB_PROPERTY_NOTIFY, window, property)) {
                std::printf("timeout\n");
                return 0;
            }
            const auto piece = take(c, window, property);
            xcb_flush(c);
            if (!piece) {
                std::printf("timeout\n");
                return 0;
            }
            if (xcb_get_property_value_length(piece.get()) == 0) {
                break;
            }
            type = piece->type;
            format = piece->format;
            bytes += bytesOf(*piece);
            ++pieces;
        }
    }
    std::ofstream(argv[2], std::ios::binary) << bytes;
    std::printf("type=%s format=%d bytes=%zu pieces=%d\n", nameOf(c, type).c_str(), format,
                bytes.size(), pieces);
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
