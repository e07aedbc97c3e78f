#include "fakes/FakeClock.h"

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
    ++sleepers_;
    changed_.notify_all();
    const bool elapsed = changed_.wait(lock, stop, [&] { return continuous_ >= deadline; });
    --sleepers_;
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
    changed_.wait(lock, [&] { return sleepers_ >= count; });
}

int FakeClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

}  // namespace quillark::test
