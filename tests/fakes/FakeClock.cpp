/*
 * A test clock whose wall and continuous time move only through advance() or setNow(). Sleepers
 * record their deadlines in a multiset and wait on one condition variable under one mutex.
 * advance() signals that variable, and so does each new sleeper, so waitForSleepers() can see it.
 */
#include "fakes/FakeClock.h"

#include <iterator>

namespace quillark::test {

FakeClock::FakeClock(WallTime start) : wall_(start) {}

Clock::WallTime FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

Clock::Duration FakeClock::continuousNow() const {
    std::lock_guard lock(mutex_);
    return continuous_;
}

bool FakeClock::sleepFor(Duration duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const Duration deadline = continuous_ + duration;
    // The deadline is inserted before notifying so a waiting waitForSleepers() can count it. It is
    // erased whether the wait ended by the deadline or by the stop token.
    const auto entry = deadlines_.insert(deadline);
    changed_.notify_all();
    const bool elapsed = changed_.wait(lock, stop, [&] { return continuous_ >= deadline; });
    deadlines_.erase(entry);
    return elapsed;
}

void FakeClock::advance(Duration duration) {
    {
        std::lock_guard lock(mutex_);
        continuous_ += duration;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    }
    changed_.notify_all();
}

void FakeClock::setNow(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void FakeClock::waitForSleepers(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waitingLocked() >= count; });
}

int FakeClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return waitingLocked();
}

int FakeClock::waitingLocked() const {
    return static_cast<int>(std::distance(deadlines_.upper_bound(continuous_), deadlines_.end()));
}

}  // namespace quillark::test
