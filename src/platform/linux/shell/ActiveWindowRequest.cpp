/*
 * Builds an EWMH `_NET_ACTIVE_WINDOW` client message for the given window, source and input time,
 * sends it to the root window and flushes so that it leaves at once.
 */
#include "platform/linux/shell/ActiveWindowRequest.h"

#include <cstring>

namespace quillark {

void requestActiveWindow(xcb_connection_t* connection, xcb_window_t root,
                         xcb_atom_t activeWindowAtom, xcb_window_t window, ActivationSource source,
                         xcb_timestamp_t time) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeWindowAtom;
    event.data.data32[0] = static_cast<std::uint32_t>(source);
    event.data.data32[1] = time;
    event.data.data32[2] = 0;
    // xcb_send_event copies exactly 32 bytes from the pointer it is given.
    char buffer[32] = {};
    static_assert(sizeof(event) == sizeof(buffer));
    std::memcpy(buffer, &event, sizeof(event));
    // The substructure masks on the root window are what deliver the message to the window
    // manager, which selects them there.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   buffer);
    xcb_flush(connection);
}

}  // namespace quillark
