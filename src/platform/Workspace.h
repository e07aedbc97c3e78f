#pragma once

#include <optional>
#include <string>

namespace quillark {

// An application as the workspace knows it. `bundleID` is the application's
// identity everywhere (capture sources, exclusions, password managers): on
// Linux its desktop-file id, else its window class.
struct RunningApplication {
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    std::optional<int> processID;
    bool operator==(const RunningApplication&) const = default;
};

// The desktop's applications. Main thread only.
class Workspace {
  public:
    virtual ~Workspace() = default;
    // The application owning the active window, or nothing when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
};

}  // namespace quillark
