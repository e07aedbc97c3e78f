#pragma once

#include "platform/Clock.h"

namespace quillark {

// Wall clock from system_clock; the continuous clock is CLOCK_BOOTTIME, which
// keeps counting while the machine sleeps.
class SystemClock final : public Clock {
  public:
    WallTime now() const override;
    Duration continuousNow() const override;
    bool sleepFor(Duration duration, std::stop_token stop) override;
};

}  // namespace quillark
