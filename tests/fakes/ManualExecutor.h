#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Executor.h"

namespace quillark::test {

// The main executor of tests: jobs wait until the test runs them. Delayed jobs
// become due when the test advances the executor's own time. Any thread may post.
class ManualExecutor final : public MainExecutor {
  public:
    void post(Job job) override;
    void postAfter(std::chrono::milliseconds delay, Job job) override;

    // Runs queued jobs, including those they post, until none is left.
    // Returns how many ran.
    int runAll();
    // Moves time forward, queueing delayed jobs that fall due, then runs all.
    int advance(std::chrono::milliseconds duration);
    // Waits (up to `timeout`) until a job is queued, then runs all. Returns how many ran.
    int runUntilIdle(std::chrono::milliseconds timeout);
    std::size_t pending() const;

  private:
    struct Delayed {
        std::chrono::milliseconds due;
        Job job;
    };

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Job> jobs_;
    std::vector<Delayed> delayed_;
    std::chrono::milliseconds now_{0};
};

}  // namespace quillark::test
