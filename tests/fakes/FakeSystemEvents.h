/*
 * Holds one became-active handler and one wake handler and runs them only when the test calls
 * becomeActive() or wake(). A call with no handler set does nothing.
 */
#pragma once

#include "platform/SystemEvents.h"

namespace quillark::test {

// The test fires the notifications.
class FakeSystemEvents final : public SystemEvents {
  public:
    void setBecameActiveHandler(Handler handler) override { becameActive_ = std::move(handler); }
    void setWokeHandler(Handler handler) override { woke_ = std::move(handler); }

    void becomeActive() {
        if (becameActive_) {
            becameActive_();
        }
    }
    void wake() {
        if (woke_) {
            woke_();
        }
    }
    bool hasHandlers() const { return becameActive_ && woke_; }

  private:
    Handler becameActive_;
    Handler woke_;
};

}  // namespace quillark::test
