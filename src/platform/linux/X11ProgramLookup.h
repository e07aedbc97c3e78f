#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "platform/ProgramTraits.h"
#include "platform/linux/WmClass.h"

namespace quillark {

// Finds out which program a window belongs to, such as the one that owns
// the clipboard: the WM_CLASS of the window, else of the window that leads
// its client (WM_CLIENT_LEADER), else of the toplevel it lies in, else of a
// toplevel window of the same X client or process (toolkits own the
// clipboard with a hidden window that carries no names); the client's
// process from the X server (the X-Resource extension, else the window's
// _NET_WM_PID), and that process's executable.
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
    // Nothing when the window is gone.
    std::vector<xcb_window_t> describers(xcb_window_t window) const;
    // The names of another toplevel of the program: one made on the same
    // connection, else one that gives the same process id.
    std::optional<WmClass> siblingClass(xcb_window_t window, std::optional<int> process) const;
    // The active window first, then the managed windows, then the root's children.
    std::vector<xcb_window_t> toplevels() const;
    std::uint32_t clientOf(xcb_window_t window) const { return window & ~idMask_; }
    std::optional<WmClass> wmClass(xcb_window_t window) const;
    // A 32-bit property of one value (a window or a cardinal).
    std::optional<std::uint32_t> value(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const;
    std::optional<int> clientProcess(xcb_window_t window) const;

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    // The bits of a resource id a client picks; the rest tell the client.
    std::uint32_t idMask_ = 0;
    xcb_atom_t clientLeader_ = XCB_ATOM_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t pid_ = XCB_ATOM_NONE;
    bool resources_ = false;
};

}  // namespace quillark
