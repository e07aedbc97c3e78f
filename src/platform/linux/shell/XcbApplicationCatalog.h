#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationCatalog.h"
#include "platform/linux/shell/DesktopEntryIndex.h"

namespace quillark {

// The running applications by EWMH (_NET_CLIENT_LIST, the window type and
// state, WM_CLASS, _NET_WM_PID) and the installed ones by their desktop
// entries. An application's identity follows the workspace's rule: the
// desktop-file id found for the window's class, else the class itself.
class XcbApplicationCatalog final : public ApplicationCatalog {
  public:
    // `connection` is the GUI's own (none: no running applications); windows of
    // `ownProcessID` are never listed.
    XcbApplicationCatalog(xcb_connection_t* connection, DesktopEntryIndex index,
                          std::optional<std::string> ownBundleID, int ownProcessID);

    void reload() override;
    std::vector<std::string> runningApplicationIDs() const override;
    std::optional<Application> application(const std::string& bundleID) const override;
    std::optional<Application> applicationInFile(const std::filesystem::path& file) const override;
    std::optional<std::string> ownBundleID() const override { return ownBundleID_; }

  private:
    struct Atoms {
        xcb_atom_t clientList = XCB_ATOM_NONE;
        xcb_atom_t windowType = XCB_ATOM_NONE;
        xcb_atom_t typeNormal = XCB_ATOM_NONE;
        xcb_atom_t state = XCB_ATOM_NONE;
        xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
        xcb_atom_t pid = XCB_ATOM_NONE;
    };
    struct WindowRequests {
        xcb_get_property_cookie_t type;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t wmClass;
    };

    std::vector<xcb_window_t> clientWindows() const;
    WindowRequests request(xcb_window_t window) const;
    // The identity of the window, or nothing when it is not an ordinary
    // window of another program or has no class.
    std::optional<std::string> identity(const WindowRequests& requests) const;

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    Atoms atoms_;
    DesktopEntryIndex index_;
    std::optional<std::string> ownBundleID_;
    int ownProcessID_;
};

}  // namespace quillark
