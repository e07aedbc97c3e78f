/*
 * Drains a job queue from a zero-interval single-shot timer: post arms the timer unless it is
 * already armed, and each slice runs jobs, calls `after`, and re-arms the timer if any jobs
 * remain.
 */
#include "platform/linux/clipboard/SlicedJobs.h"

#include <QElapsedTimer>

#include <utility>

namespace quillark {

SlicedJobs::SlicedJobs(std::chrono::microseconds slice, std::function<void()> after)
    : slice_(slice), after_(std::move(after)) {
    next_.setSingleShot(true);
    next_.setInterval(0);
    connect(&next_, &QTimer::timeout, this, &SlicedJobs::runSlice);
}

void SlicedJobs::post(std::function<void()> job) {
    jobs_.push_back(std::move(job));
    if (!next_.isActive()) {
        next_.start();
    }
}

void SlicedJobs::runSlice() {
    QElapsedTimer clock;
    clock.start();
    // In nanoseconds to match nsecsElapsed. The clock is checked before each job, so with a
    // positive slice every slice runs at least one job and may overrun by that job.
    const qint64 budget = std::chrono::nanoseconds(slice_).count();
    while (!jobs_.empty() && clock.nsecsElapsed() < budget) {
        // Taken off first: a job may post more.
        const auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
    }
    if (after_) {
        after_();
    }
    if (!jobs_.empty()) {
        next_.start();
    }
}

}  // namespace quillark
