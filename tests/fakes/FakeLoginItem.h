#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/LoginItem.h"

namespace quillark::test {

// A login item whose outcome the test chooses: a register either enables it,
// leaves it waiting for approval, or fails with a given message.
class FakeLoginItem final : public LoginItem {
  public:
    Status status() const override { return status_; }
    void registerItem() override {
        ++registerCalls;
        fail();
        status_ = needsApproval ? Status::requiresApproval : Status::enabled;
    }
    void unregisterItem() override {
        ++unregisterCalls;
        fail();
        status_ = Status::notRegistered;
    }

    void setStatus(Status status) { status_ = status; }

    bool needsApproval = false;
    std::optional<std::string> failure;
    int registerCalls = 0;
    int unregisterCalls = 0;

  private:
    void fail() const {
        if (failure) {
            throw std::runtime_error(*failure);
        }
    }

    Status status_ = Status::notRegistered;
};

}  // namespace quillark::test
