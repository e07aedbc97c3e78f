#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "platform/linux/DesktopEntryIndex.h"

namespace quillark {

// The frontmost application by EWMH: the window in _NET_ACTIVE_WINDOW (set by
// the window manager), its WM_CLASS and _NET_WM_PID. The identity is the
// desktop-file id found for the class, else the class itself.
class XcbWorkspace final : public Workspace {
  public:
    // `connection` is the GUI's own (QNativeInterface::QX11Application).
    XcbWorkspace(xcb_connection_t* connection, DesktopEntryIndex index, const Clock& clock);

    std::optional<RunningApplication> frontmostApplication() const override;

  private:
    struct WindowClass {
        std::string instance;
        std::string className;
    };

    xcb_atom_t atom(const char* name) const;
    std::optional<xcb_window_t> activeWindow() const;
    std::optional<WindowClass> windowClass(xcb_window_t window) const;
    std::optional<int> windowPid(xcb_window_t window) const;
    std::optional<DesktopEntryIndex::Entry> lookup(const WindowClass& wmClass) const;

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    mutable DesktopEntryIndex index_;
    const Clock& clock_;
    mutable std::optional<Clock::Duration> lastReload_;
};

}  // namespace quillark
