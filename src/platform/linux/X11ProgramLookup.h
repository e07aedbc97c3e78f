#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "platform/ProgramTraits.h"
#include "platform/linux/WmClass.h"

namespace quillark {

// Finds out which program a window belongs to, such as the one that owns
// the clipboard: the WM_CLASS of the window, else of the window that leads
// its client (WM_CLIENT_LEADER), else of the toplevel it lies in; the
// client's process from the X server (the X-Resource extension, else the
// window's _NET_WM_PID), and that process's executable.
//
// Every lookup waits for the X server's answers on `connection`: use it on a
// thread of its own, never the GUI thread. Holds no state but atoms.
class X11ProgramLookup {
  public:
    explicit X11ProgramLookup(xcb_connection_t* connection);

    // All that could be found; a window already gone gives nothing.
    ProgramTraits lookup(xcb_window_t window) const;

  private:
    // The windows that may name the program, in the order they are asked.
    std::vector<xcb_window_t> describers(xcb_window_t window) const;
    std::optional<WmClass> wmClass(xcb_window_t window) const;
    // A 32-bit property of one value (a window or a cardinal).
    std::optional<std::uint32_t> value(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const;
    std::optional<int> clientProcess(xcb_window_t window) const;

    xcb_connection_t* c_;
    xcb_atom_t clientLeader_ = XCB_ATOM_NONE;
    xcb_atom_t pid_ = XCB_ATOM_NONE;
    bool resources_ = false;
};

}  // namespace quillark
