#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillark {

// A few worker threads sharing one FIFO of jobs: where the pool runs
// asynchronous reads and observation reads, several at a time. Destruction
// still runs the jobs already queued (their callers wait for a result), then joins.
class WorkQueue {
  public:
    using Job = std::function<void()>;

    explicit WorkQueue(int threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(Job job);

  private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::vector<std::jthread> workers_;
};

}  // namespace quillark
