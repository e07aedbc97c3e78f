/*
 * Holds capture jobs in a deque under one mutex, bounded by count and by byte footprint, and keeps
 * a shared atomic count of the copies not yet saved. Producers push at the back, or announce a
 * copy and later arrive or withdraw it. The consumer pops with a stop token, then settles the job
 * or requeues it at the front. Every change recounts the announced, waiting and in-hand copies
 * into notSaved_, which outlives the queue for whoever holds it.
 */
#include "capture/CaptureJobQueue.h"

#include <cstdint>

namespace quillark {

CaptureJobQueue::CaptureJobQueue(std::optional<Logger> log) : log_(log) {}

CaptureJobQueue::~CaptureJobQueue() {
    if (log_ && !jobs_.empty()) {
        log_->error("%lld copies waiting to be saved were not saved (%lld bytes)",
                    {static_cast<std::int64_t>(jobs_.size()), static_cast<std::int64_t>(bytes_)});
    }
}

std::size_t CaptureJobQueue::footprint(const CaptureJob& job) {
    const CapturedContent& c = job.content;
    // Only the content buffers present count, so a job with none weighs 0 bytes.
    return (c.text ? c.text->size() : 0) + (c.rtfData ? c.rtfData->size() : 0) +
           (c.htmlData ? c.htmlData->size() : 0) + (c.url ? c.url->size() : 0) +
           (c.imageData ? c.imageData->size() : 0);
}

CaptureJobQueue::PushResult CaptureJobQueue::push(CaptureJob job) {
    return add(std::move(job), End::back);
}

CaptureJobQueue::PushResult CaptureJobQueue::requeueFront(CaptureJob job) {
    return add(std::move(job), End::front);
}

void CaptureJobQueue::announce() {
    std::lock_guard lock(mutex_);
    ++announced_;
    countLocked();
}

CaptureJobQueue::PushResult CaptureJobQueue::arrive(CaptureJob job) {
    return add(std::move(job), End::arrived);
}

void CaptureJobQueue::withdraw() {
    std::lock_guard lock(mutex_);
    // Floors at zero, so an unmatched withdraw leaves the count as it is.
    announced_ -= announced_ > 0 ? 1 : 0;
    countLocked();
}

CaptureJobQueue::PushResult CaptureJobQueue::add(CaptureJob job, End end) {
    PushResult result;
    {
        std::lock_guard lock(mutex_);
        bytes_ += footprint(job);
        if (end == End::front) {
            jobs_.push_front(std::move(job));
            // No longer in hand but waiting, in one step: never counted twice.
            inHand_ -= inHand_ > 0 ? 1 : 0;
        } else {
            jobs_.push_back(std::move(job));
            if (end == End::arrived) {
                // No longer on its way but waiting, in one step.
                announced_ -= announced_ > 0 ? 1 : 0;
            }
        }
        result = trimLocked();
        countLocked();
    }
    // The notify comes after the lock is released, so the woken consumer doesn't block on it.
    available_.notify_one();
    return result;
}

CaptureJobQueue::PushResult CaptureJobQueue::trimLocked() {
    PushResult result = PushResult::enqueued;
    // The newest job always stays, however large: nothing the extractor
    // takes in comes near the byte bound.
    while (jobs_.size() > 1 && (jobs_.size() > capacity || bytes_ > byteCapacity)) {
        const std::size_t size = footprint(jobs_.front());
        bytes_ -= size;
        jobs_.pop_front();
        result = PushResult::droppedOldest;
        if (log_) {
            log_->error(
                "Capture queue full: dropped the oldest waiting copy (%lld bytes, %lld waiting)",
                {static_cast<std::int64_t>(size), static_cast<std::int64_t>(jobs_.size())});
        }
    }
    return result;
}

std::optional<CaptureJob> CaptureJobQueue::pop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The wait returns false only when stop was requested with the deque empty. Jobs still waiting
    // are handed out even after a stop.
    if (!available_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        return std::nullopt;
    }
    CaptureJob job = std::move(jobs_.front());
    jobs_.pop_front();
    bytes_ -= footprint(job);
    // The job moves from waiting to in hand, so the not-saved count stays the same.
    ++inHand_;
    countLocked();
    return job;
}

void CaptureJobQueue::settle() {
    std::lock_guard lock(mutex_);
    inHand_ -= inHand_ > 0 ? 1 : 0;
    countLocked();
}

void CaptureJobQueue::countLocked() {
    // For example, 1 announced, 3 waiting and 1 in hand store 5.
    notSaved_->store(announced_ + jobs_.size() + inHand_);
}

void CaptureJobQueue::logEndingNotSaved(const Logger& log, std::size_t count) {
    log.error("Ending with %lld copies not saved", {static_cast<std::int64_t>(count)});
}

std::size_t CaptureJobQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::size_t CaptureJobQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace quillark
