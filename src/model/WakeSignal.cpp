/*
 * A single pending flag under a mutex: send sets it and wakes waiters, and wait clears it.
 */
#include "model/WakeSignal.h"

namespace quillark {

void WakeSignal::send() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    changed_.notify_all();
}

bool WakeSignal::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return pending_; })) {
        return false;
    }
    // Clearing it consumes every send made since the last wait.
    pending_ = false;
    return true;
}

}  // namespace quillark
