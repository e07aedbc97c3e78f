#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillark {

// The applications the user can name when excluding one from capture: those
// running with windows of their own, and installed ones by their identity.
// Identities are those the workspace gives the frontmost application, so an
// identity taken from here is the one capture compares. Main thread only.
class ApplicationCatalog {
  public:
    struct Application {
        std::string bundleID;
        std::string name;
        // A theme icon name or an absolute image path; empty when it has none.
        std::string icon;
    };

    virtual ~ApplicationCatalog() = default;

    // Reads the installed applications again (installed, moved or removed meanwhile).
    virtual void reload() = 0;

    // One identity per ordinary window shown in the taskbar (so an application
    // with two windows appears twice), this process's own windows and windows
    // without an identity left out.
    virtual std::vector<std::string> runningApplicationIDs() const = 0;

    // The installed application with this identity, or nothing.
    virtual std::optional<Application> application(const std::string& bundleID) const = 0;

    // The application an application file describes (on Linux a desktop
    // entry), or nothing when the file is not one.
    virtual std::optional<Application> applicationInFile(
        const std::filesystem::path& file) const = 0;

    // This application's own identity, when it has one.
    virtual std::optional<std::string> ownBundleID() const = 0;
};

}  // namespace quillark
