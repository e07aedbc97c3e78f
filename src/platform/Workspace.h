#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProgramTraits.h"

namespace quillark {

struct RunningApplication;

// Brings a running application to the front.
class ApplicationActivator {
  public:
    virtual ~ApplicationActivator() = default;
    // Returns whether the request could be sent.
    virtual bool activate(const RunningApplication& app) = 0;
    // Whether the application is the one in front now; true when that can't
    // be told. Any thread.
    virtual bool isInFront(const RunningApplication& app) const {
        (void)app;
        return true;
    }
    // Whether the window in front is known to be another program's than
    // `app`'s and ours (`ownProcessID`): one that tells its process or its
    // class. No window, or one that tells nothing (a window manager's own
    // that holds the focus a moment after a window closes), is no sign that
    // the user went elsewhere. True when that can't be told. Any thread.
    virtual bool isOtherProgramInFront(const RunningApplication& app, int ownProcessID) const {
        (void)app;
        (void)ownProcessID;
        return true;
    }
};

// An application as the workspace knows it. `bundleID` is the application's
// identity everywhere (capture sources, exclusions, password managers): on
// Linux its desktop-file id, else its window class.
struct RunningApplication {
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    std::optional<int> processID;
    // What activation needs: the window that was in front (on X11 its id).
    std::uint32_t window = 0;
    std::shared_ptr<ApplicationActivator> activator;
    // That window's kind as its toolkit names it (on X11 the two names of
    // WM_CLASS, instance then class); empty when not known.
    std::string windowInstance;
    std::string windowClass;
    // The file name of its executable; empty when not known.
    std::string executable;
    // The display connection its window belongs to (see ProgramTraits::client).
    std::optional<std::uint32_t> client;

    // Brings the application's remembered window to the front; false when that
    // cannot be asked for.
    bool activate() const { return activator && activator->activate(*this); }
    bool isInFront() const { return !activator || activator->isInFront(*this); }
    bool isOtherProgramInFront(int ownProcessID) const {
        return !activator || activator->isOtherProgramInFront(*this, ownProcessID);
    }

    // The same application: identity, name and process, not which of its windows.
    bool operator==(const RunningApplication& other) const {
        return bundleID == other.bundleID && name == other.name && processID == other.processID;
    }
};

// The desktop's applications. Main thread only.
class Workspace {
  public:
    using Handler = std::function<void()>;

    virtual ~Workspace() = default;
    // The application owning the active window, or nothing when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The application a program is, named by what is known of it (the
    // desktop entry its window class or executable belongs to, else that
    // class or executable itself); nothing when too little is known.
    virtual std::optional<RunningApplication> applicationOf(const ProgramTraits& program) const = 0;
    // Called on the main thread whenever another window becomes the active
    // one; setting a handler replaces the previous one.
    virtual void setActivationHandler(Handler handler) = 0;
    // Hands a URL to the desktop; false when nothing could open it.
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace quillark
