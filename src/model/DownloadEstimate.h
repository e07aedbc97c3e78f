#pragma once

#include <optional>

#include "platform/Clock.h"

namespace quillark {

// The seconds a download has left, drawn as a straight line through the
// progress since its phase began, on the wall clock.
class DownloadEstimate {
  public:
    explicit DownloadEstimate(const Clock& clock) : clock_(clock) {}

    // Takes the overall progress of this moment (none, or 1, once nothing is
    // downloading) and gives the estimate: none until a few seconds of
    // progress show a rate.
    std::optional<double> update(std::optional<double> progress);

  private:
    struct Start {
        Clock::WallTime time;
        double fraction;
    };

    const Clock& clock_;
    std::optional<Start> start_;
};

}  // namespace quillark
