#pragma once

#include <xcb/xcb.h>

namespace quillark {

// Tells the client that asked for a selection that its answer is in
// `property` (XCB_NONE: refused), and sends it on its way unless `flush` is
// false (the caller flushes later, with other answers).
inline void notifySelectionRequestor(xcb_connection_t* c,
                                     const xcb_selection_request_event_t& request,
                                     xcb_atom_t property, bool flush = true) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    if (flush) {
        xcb_flush(c);
    }
}

}  // namespace quillark
