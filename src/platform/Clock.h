#pragma once

#include <chrono>
#include <stop_token>

namespace quillark {

// Time as the core sees it: wall-clock dates for what is stored, a continuous
// clock (not paused by suspend, never set back) for intervals and sleeps.
class Clock {
  public:
    using WallTime = std::chrono::system_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    virtual WallTime now() const = 0;
    // Time since an arbitrary fixed point; only differences mean anything.
    virtual Duration continuousNow() const = 0;
    // Sleeps on the continuous clock. Returns false when `stop` was requested
    // before the time was up.
    virtual bool sleepFor(Duration duration, std::stop_token stop) = 0;
};

}  // namespace quillark
