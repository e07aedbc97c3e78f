#pragma once

#include <optional>

#include "platform/Workspace.h"

namespace quillark::test {

// The frontmost application is whatever the test sets.
class FakeWorkspace final : public Workspace {
  public:
    void setFrontmost(std::optional<RunningApplication> app) { frontmost_ = std::move(app); }
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost_; }

  private:
    std::optional<RunningApplication> frontmost_;
};

}  // namespace quillark::test
