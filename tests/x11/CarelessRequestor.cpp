// A requestor of the clipboard that gets the protocol wrong, as careless or
// hostile programs do:
//   x11_careless_requestor MODE TARGET COUNT [SELECTION]
// (SELECTION: CLIPBOARD unless named)
//   spam      sends COUNT requests for TARGET at once, then waits for the
//             answers: "answered=N refused=N missing=N"
//   vanish    COUNT times: asks for TARGET from a new window and destroys
//             the window at once; prints "sent"
//   obsolete  asks for TARGET naming no property, as clients older than
//             ICCCM 2 do (the answer lands in the property named TARGET), and
//             takes it whole, in pieces where it comes so: "bytes=N" or
//             "refused" or "timeout"
//   root      asks for TARGET naming the root window as its requestor, and
//             takes it whole from there, as obsolete does
//   hold      sends COUNT requests for TARGET, each from a window of its
//             own, takes no piece of any answer sent in pieces, prints
//             "pieces=N refused=N" and holds on until its input closes
//   forge     sends COUNT requests for TARGET of SELECTION straight to the
//             clipboard's owner, as if the server had (whoever owns
//             SELECTION), then waits for the answers as spam does
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "XcbOwner.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;
using Clock = std::chrono::steady_clock;

xcb_window_t newWindow(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
}

// The next event within `wait`, or nothing.
XcbReply<xcb_generic_event_t> nextEvent(xcb_connection_t* c, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline && xcb_connection_has_error(c) == 0) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            return XcbReply<xcb_generic_event_t>(event);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return nullptr;
}

// Waits for the answers to `count` requests: "answered=N refused=N missing=N".
int await(xcb_connection_t* c, int count) {
    xcb_flush(c);
    int answered = 0;
    int refused = 0;
    while (answered + refused < count) {
        const auto event = nextEvent(c, std::chrono::seconds(10));
        if (!event) {
            break;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            ++(notify->property == XCB_NONE ? refused : answered);
        }
    }
    std::printf("answered=%d refused=%d missing=%d\n", answered, refused,
                count - answered - refused);
    return 0;
}

int spam(xcb_connection_t* c, xcb_atom_t clipboard, xcb_atom_t target, int count) {
    const xcb_window_t window = newWindow(c);
    const xcb_atom_t property = atom(c, "QUILLARK_SPAM");
    for (int i = 0; i < count; ++i) {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    }
    return await(c, count);
}

int forge(xcb_connection_t* c, xcb_atom_t selection, xcb_atom_t target, int count) {
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, atom(c, "CLIPBOARD")), nullptr));
    if (!owner || owner->owner == XCB_NONE) {
        std::printf("no owner\n");
        return 0;
    }
    xcb_selection_request_event_t request{};
    request.response_type = XCB_SELECTION_REQUEST;
    request.time = XCB_CURRENT_TIME;
    request.owner = owner->owner;
    request.requestor = newWindow(c);
    request.selection = selection;
    request.target = target;
    request.property = atom(c, "QUILLARK_FORGED");
    for (int i = 0; i < count; ++i) {
        xcb_send_event(c, 0, owner->owner, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&request));
    }
    return await(c, count);
}

int hold(xcb_connection_t* c, xcb_atom_t clipboard, xcb_atom_t target, int count) {
    const xcb_atom_t property = atom(c, "QUILLARK_HOLD");
    const xcb_atom_t incr = atom(c, "INCR");
    for (int i = 0; i < count; ++i) {
        xcb_convert_selection(c, newWindow(c), clipboard, target, property, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    int pieces = 0;
    int refused = 0;
    while (pieces + refused < count) {
        const auto event = nextEvent(c, std::chrono::seconds(10));
        if (!event) {
            break;
        }
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
            continue;
        }
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
        if (notify->property == XCB_NONE) {
            ++refused;
            continue;
        }
        const XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c, xcb_get_property(c, 0, notify->requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr));
        pieces += value && value->type == incr ? 1 : 0;
    }
    std::printf("pieces=%d refused=%d\n", pieces, refused);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

int vanish(xcb_connection_t* c, xcb_atom_t clipboard, xcb_atom_t target, int count) {
    const xcb_atom_t property = atom(c, "QUILLARK_VANISH");
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = newWindow(c);
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_destroy_window(c, window);
    }
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("sent\n");
    return 0;
}

// Asks for `target` into `property` of `window` (the target itself where
// none is named) and takes the answer whole.
int take(xcb_connection_t* c, xcb_window_t window, xcb_atom_t clipboard, xcb_atom_t target,
         xcb_atom_t property) {
    const xcb_atom_t incr = atom(c, "INCR");
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    if (property == XCB_NONE) {
        property = target;
    }
    xcb_flush(c);
    std::size_t bytes = 0;
    bool started = false;
    bool pieces = false;
    for (;;) {
        const auto event = nextEvent(c, std::chrono::seconds(10));
        if (!event) {
            std::printf("timeout\n");
            return 0;
        }
        const auto kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_NOTIFY && !started &&
            reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE) {
            std::printf("refused\n");
            return 0;
        }
        // The answer's value is there when it is told of, or (the root
        // window, whose notices reach no one) when it is put there.
        const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
        const bool put = kind == XCB_PROPERTY_NOTIFY && change->atom == property &&
                         change->state == XCB_PROPERTY_NEW_VALUE;
        const bool notified = !started && (kind == XCB_SELECTION_NOTIFY || put);
        if (!notified && !(put && pieces)) {
            continue;
        }
        started = true;
        const XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
            nullptr));
        if (!value) {
            std::printf("refused\n");
            return 0;
        }
        if (notified && value->type == incr) {
            pieces = true;
            xcb_flush(c);
            continue;
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
        bytes += length;
        xcb_flush(c);
        if (!pieces || length == 0) {
            std::printf("bytes=%zu\n", bytes);
            return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(
            stderr,
            "usage: x11_careless_requestor spam|hold|forge|vanish|obsolete|root TARGET COUNT "
            "[SELECTION]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const std::string mode = argv[1];
    const xcb_atom_t clipboard = atom(c, argc == 5 ? argv[4] : "CLIPBOARD");
    const xcb_atom_t target = atom(c, argv[2]);
    const int count = std::atoi(argv[3]);
    int code = 2;
    if (mode == "spam") {
        code = spam(c, clipboard, target, count);
    } else if (mode == "hold") {
        code = hold(c, clipboard, target, count);
    } else if (mode == "forge") {
        code = forge(c, clipboard, target, count);
    } else if (mode == "vanish") {
        code = vanish(c, clipboard, target, count);
    } else if (mode == "obsolete") {
        code = take(c, newWindow(c), clipboard, target, XCB_NONE);
    } else if (mode == "root") {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        code = take(c, root, clipboard, target, atom(c, "QUILLARK_ON_ROOT"));
    }
    std::fflush(stdout);
    xcb_disconnect(c);
    return code;
}
