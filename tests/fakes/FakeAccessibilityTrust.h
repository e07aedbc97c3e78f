#pragma once

#include "platform/AccessibilityTrust.h"

namespace quillark::test {

// Trusted as the test says; counts the prompts asked for.
class FakeAccessibilityTrust final : public AccessibilityTrust {
  public:
    bool isTrusted() const override { return trusted; }
    void requestTrust() override { ++prompts; }

    bool trusted = true;
    int prompts = 0;
};

}  // namespace quillark::test
