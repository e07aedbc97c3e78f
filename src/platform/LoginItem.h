#pragma once

namespace quillark {

// The application's entry among the programs the desktop session starts at login.
class LoginItem {
  public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    virtual ~LoginItem() = default;

    // Read afresh on every call: the user may change it outside the application.
    virtual Status status() const = 0;
    // Each throws std::runtime_error with a readable description when it fails.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace quillark
