#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "capture/CaptureJob.h"
#include "platform/Log.h"

namespace quillark {

// The jobs between the pasteboard and the capture service. At most `capacity`
// jobs and about `byteCapacity` bytes of their content wait: when either
// overflows, the oldest waiting jobs go first, each with a log line. A job
// whose store failed for a while waits at the front again. Any thread may
// push; one consumer pops.
class CaptureJobQueue {
  public:
    static constexpr std::size_t capacity = 100;
    static constexpr std::size_t byteCapacity = 200'000'000;

    enum class PushResult { enqueued, droppedOldest };

    // Drops are logged when a log is given.
    explicit CaptureJobQueue(std::optional<Logger> log = std::nullopt);
    // Copies still waiting now were never stored: says so, when a log is
    // given, rather than losing them without a word.
    ~CaptureJobQueue();
    CaptureJobQueue(const CaptureJobQueue&) = delete;
    CaptureJobQueue& operator=(const CaptureJobQueue&) = delete;

    PushResult push(CaptureJob job);
    // Puts a job the consumer took back in front of the others, to be tried
    // again; being the oldest, it is the first to go when the queue is over
    // its bounds.
    PushResult requeueFront(CaptureJob job);
    // Waits for the next job; nothing once `stop` is requested.
    std::optional<CaptureJob> pop(std::stop_token stop);
    std::size_t size() const;
    // The content bytes of the waiting jobs.
    std::size_t bytes() const;

    // What a job's content holds in memory while it waits.
    static std::size_t footprint(const CaptureJob& job);

  private:
    enum class End { front, back };
    PushResult add(CaptureJob job, End end);
    // With the lock held: drops the oldest jobs until both bounds hold.
    PushResult trimLocked();

    std::optional<Logger> log_;
    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<CaptureJob> jobs_;
    std::size_t bytes_ = 0;
};

}  // namespace quillark
