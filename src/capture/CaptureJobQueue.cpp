#include "capture/CaptureJobQueue.h"

namespace quillark {

CaptureJobQueue::PushResult CaptureJobQueue::push(CaptureJob job) {
    PushResult result = PushResult::enqueued;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.size() >= capacity) {
            jobs_.pop_front();
            result = PushResult::droppedOldest;
        }
        jobs_.push_back(std::move(job));
    }
    available_.notify_one();
    return result;
}

std::optional<CaptureJob> CaptureJobQueue::pop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!available_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        return std::nullopt;
    }
    CaptureJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

std::size_t CaptureJobQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace quillark
