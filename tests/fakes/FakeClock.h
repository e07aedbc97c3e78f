#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace quillark::test {

// A clock that moves only when the test says so. Sleepers on other threads
// wake when advance() carries the continuous time past their deadline.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(WallTime start = WallTime(std::chrono::seconds(1'700'000'000)));

    WallTime now() const override;
    Duration continuousNow() const override;
    bool sleepFor(Duration duration, std::stop_token stop) override;

    void advance(Duration duration);
    void setNow(WallTime wall);
    // Blocks until at least `count` threads are inside sleepFor.
    void waitForSleepers(int count);
    int sleepers() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    WallTime wall_;
    Duration continuous_{};
    int sleepers_ = 0;
};

}  // namespace quillark::test
