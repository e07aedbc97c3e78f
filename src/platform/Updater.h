#pragma once

namespace quillark {

// The application's self-update service.
class Updater {
  public:
    virtual ~Updater() = default;
    // Called once at launch.
    virtual void start() = 0;
    // The menu's "Check for Updates…".
    virtual void checkForUpdates() = 0;
};

}  // namespace quillark
