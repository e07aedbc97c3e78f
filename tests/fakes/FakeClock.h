#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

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
    // Blocks until at least `count` threads sleep with their deadline still ahead. A thread whose
    // deadline has passed but that has not woken yet does not count: the next advance would not
    // reach the sleep it is about to start.
    void waitForSleepers(int count);
    int sleepers() const;

  private:
    int waitingLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    WallTime wall_;
    Duration continuous_{};
    std::multiset<Duration> deadlines_;
};

}  // namespace quillark::test
