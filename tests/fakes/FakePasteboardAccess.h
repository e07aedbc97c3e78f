#pragma once

#include "platform/PasteboardAccess.h"

namespace quillark::test {

// Reports whatever value the test sets, in range or not.
class FakePasteboardAccess final : public PasteboardAccess {
  public:
    int accessBehavior() const override {
        ++reads;
        return value;
    }
    int value = alwaysAllow;
    mutable int reads = 0;
};

}  // namespace quillark::test
