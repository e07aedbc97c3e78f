/*
 * Runs posted jobs in FIFO order on a fixed set of jthreads that sleep on a stop-aware condition
 * variable.
 */
#include "db/WorkQueue.h"

namespace quillark {

WorkQueue::WorkQueue(int threads) {
    for (int i = 0; i < threads; ++i) {
        workers_.emplace_back([this](std::stop_token stop) { run(stop); });
    }
}

WorkQueue::~WorkQueue() {
    // Stop is requested on every worker before any join, so all of them wake at once.
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    for (auto& worker : workers_) {
        worker.join();
    }
}

void WorkQueue::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Returns false only when stop was requested and the queue is empty; with jobs left it
            // returns true, so workers drain the queue before exiting.
            if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, so other workers and post() are not held up by a long job.
        job();
    }
}

}  // namespace quillark
