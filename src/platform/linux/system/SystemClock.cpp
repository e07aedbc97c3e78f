/*
 * Implements the clock interface: wall time comes from system_clock, the continuous clock from
 * CLOCK_BOOTTIME, and sleepFor waits against that continuous clock until its deadline passes or it
 * is stopped.
 */
#include "platform/linux/system/SystemClock.h"

#include <time.h>

#include <condition_variable>
#include <mutex>

namespace quillark {

Clock::WallTime SystemClock::now() const {
    return std::chrono::system_clock::now();
}

Clock::Duration SystemClock::continuousNow() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool SystemClock::sleepFor(Duration duration, std::stop_token stop) {
    // Sleep in steady slices and measure on the boot clock, so time spent
    // suspended counts toward the sleep.
    const Duration deadline = continuousNow() + duration;
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    for (;;) {
        const Duration left = deadline - continuousNow();
        if (left <= Duration::zero()) {
            return true;
        }
        const auto slice = std::min<Duration>(left, std::chrono::seconds(1));
        // The predicate is always false and nothing notifies this local condition variable, so the
        // wait ends only at the slice's timeout or on a stop request; the one-second cap makes the
        // loop re-read the boot clock soon after a resume.
        cv.wait_for(lock, stop, slice, [] { return false; });
        if (stop.stop_requested()) {
            return false;
        }
    }
}

}  // namespace quillark
