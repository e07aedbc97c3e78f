#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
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
// push; one consumer pops, and settles each job it took.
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
    // A copy taken from the pasteboard that is still on its way here (waiting
    // to be extracted, or being extracted) counts as not saved from the
    // moment it is taken in: `announce` it then, and it counts until it
    // `arrive`s as a job or is `withdraw`n (let go, or nothing came of it).
    void announce();
    PushResult arrive(CaptureJob job);
    void withdraw();
    // Puts a job the consumer took back in front of the others, to be tried
    // again; being the oldest, it is the first to go when the queue is over
    // its bounds.
    PushResult requeueFront(CaptureJob job);
    // Waits for the next job; nothing once `stop` is requested. The job is
    // in hand until it is settled or put back.
    std::optional<CaptureJob> pop(std::stop_token stop);
    // The job in hand is done with: stored, or dropped for a fault of its own.
    void settle();
    std::size_t size() const;
    // The copies not saved yet: those on their way, those waiting and the one
    // in hand. Readable
    // from any thread, even once the queue is gone (what a process ending in
    // a hurry reads last), and then what it was at the end.
    std::shared_ptr<const std::atomic<std::size_t>> notSaved() const { return notSaved_; }

    // Says `count` copies are lost as the application ends.
    static void logEndingNotSaved(const Logger& log, std::size_t count);
    // The content bytes of the waiting jobs.
    std::size_t bytes() const;

    // What a job's content holds in memory while it waits.
    static std::size_t footprint(const CaptureJob& job);

  private:
    enum class End { front, back, arrived };
    PushResult add(CaptureJob job, End end);
    // With the lock held: drops the oldest jobs until both bounds hold.
    PushResult trimLocked();
    void countLocked();

    std::optional<Logger> log_;
    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<CaptureJob> jobs_;
    std::size_t bytes_ = 0;
    std::size_t inHand_ = 0;
    std::size_t announced_ = 0;
    std::shared_ptr<std::atomic<std::size_t>> notSaved_ =
        std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace quillark
