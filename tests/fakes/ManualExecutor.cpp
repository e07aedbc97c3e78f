/*
 * Runs posted jobs only when the test asks, on the asking thread. Delayed jobs are kept against a
 * virtual millisecond time `now_` that only advance() moves. Each job is taken out under the mutex
 * and run outside it, so a job may post more jobs.
 */
#include "fakes/ManualExecutor.h"

#include <algorithm>

namespace quillark::test {

void ManualExecutor::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_all();
}

void ManualExecutor::postAfter(std::chrono::milliseconds delay, Job job) {
    std::lock_guard lock(mutex_);
    delayed_.push_back({now_ + delay, std::move(job)});
}

int ManualExecutor::runAll() {
    int ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return ran;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++ran;
    }
}

int ManualExecutor::advance(std::chrono::milliseconds duration) {
    int ran = runAll();
    std::chrono::milliseconds target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + duration;
    }
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            auto next =
                std::min_element(delayed_.begin(), delayed_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
            // Delayed jobs fire in due order up to the target, with `now_` set to each due time
            // first. For example, from 0, advance(100ms) with jobs due at 50 and 150 runs the
            // first at 50 and stops with `now_` at 100.
            if (next == delayed_.end() || next->due > target) {
                now_ = target;
                break;
            }
            now_ = next->due;
            job = std::move(next->job);
            delayed_.erase(next);
        }
        job();
        ++ran;
        ran += runAll();
    }
    return ran + runAll();
}

int ManualExecutor::runUntilIdle(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // Waits up to `timeout` for another thread to post, and returns 0 if nothing arrives.
        posted_.wait_for(lock, timeout, [this] { return !jobs_.empty(); });
    }
    return runAll();
}

std::size_t ManualExecutor::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace quillark::test
