// shell/: the desktop around us. The window in front and its program, desktop entries,
// global shortcuts, keys sent, autostart, one instance, the taskbar, prompts.

#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Workspace.h"
#include "platform/linux/WmClass.h"
#include "platform/linux/shell/DesktopEntryIndex.h"

namespace quillark {

// The frontmost application by EWMH: the window in _NET_ACTIVE_WINDOW (set by
// the window manager), its WM_CLASS and _NET_WM_PID. The identity is the
// desktop-file id found for the class (the folders read again first when
// they changed since), else for the executable, else the class (else the
// executable) itself. Changes of the active window are seen as PropertyNotify events of the root
// window on the GUI's own connection; activation is the EWMH client message to the root.
class XcbWorkspace final : public Workspace {
  public:
    // `connection` is the GUI's own (QNativeInterface::QX11Application), or
    // null without an X11 display: then no application is ever frontmost.
    XcbWorkspace(xcb_connection_t* connection, DesktopEntryIndex index);
    ~XcbWorkspace() override;
    XcbWorkspace(const XcbWorkspace&) = delete;
    XcbWorkspace& operator=(const XcbWorkspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<RunningApplication> applicationOf(const ProgramTraits& program) const override;
    void setActivationHandler(Handler handler) override;
    bool openURL(const std::string& url) override;

  private:
    class Activator;
    class ActiveWindowFilter;

    xcb_atom_t atom(const char* name) const;
    std::optional<xcb_window_t> activeWindow() const;
    std::optional<WmClass> windowClass(xcb_window_t window) const;
    std::optional<int> windowPid(xcb_window_t window) const;
    // Gives `app` its identity and name from its window class and executable.
    void identify(RunningApplication& app) const;
    std::optional<DesktopEntryIndex::Entry> lookup(const RunningApplication& app) const;
    void watchRootProperties();

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    // The display connection of a window: the bits of its id that its client
    // did not pick.
    std::uint32_t clientMask_ = 0;
    mutable DesktopEntryIndex index_;
    std::shared_ptr<Activator> activator_;
    std::unique_ptr<ActiveWindowFilter> filter_;
};

}  // namespace quillark
