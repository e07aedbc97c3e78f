#pragma once

#include <xcb/xcb.h>

#include "platform/AccessibilityTrust.h"

namespace quillark {

// On X11 any client may post keystrokes through the XTest extension; nothing
// asks the user first, so there is no prompt to show.
class XTestAccessibilityTrust final : public AccessibilityTrust {
  public:
    // `connection` may be null (no X11 display): then nothing is trusted.
    explicit XTestAccessibilityTrust(xcb_connection_t* connection);

    bool isTrusted() const override { return trusted_; }
    void requestTrust() override {}

  private:
    bool trusted_ = false;
};

}  // namespace quillark
