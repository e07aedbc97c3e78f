#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace quillark {

// Who asks the window manager to activate a window: an application for
// itself, judged by the time of the user's input (focus-stealing prevention
// may refuse it), or a tool acting for the user, like a pager.
enum class ActivationSource : std::uint32_t { application = 1, user = 2 };

// Sends the EWMH `_NET_ACTIVE_WINDOW` request for `window` to the root window
// and flushes the connection.
void requestActiveWindow(xcb_connection_t* connection, xcb_window_t root,
                         xcb_atom_t activeWindowAtom, xcb_window_t window, ActivationSource source,
                         xcb_timestamp_t time);

}  // namespace quillark
