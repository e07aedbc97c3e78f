#pragma once

namespace quillark {

// Whether this program may post keystrokes to other programs (the one-step
// paste), and the system's prompt that asks the user for it. Main thread only.
class AccessibilityTrust {
  public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isTrusted() const = 0;
    // Shows the system's prompt where there is one; returns at once.
    virtual void requestTrust() = 0;
};

}  // namespace quillark
