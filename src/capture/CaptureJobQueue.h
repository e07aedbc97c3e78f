#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "capture/CaptureJob.h"

namespace quillark {

// The jobs between the pasteboard and the capture service. At most `capacity`
// wait: adding one more silently drops the oldest waiting job. Any thread may
// push; one consumer pops.
class CaptureJobQueue {
  public:
    static constexpr std::size_t capacity = 100;

    enum class PushResult { enqueued, droppedOldest };

    PushResult push(CaptureJob job);
    // Waits for the next job; nothing once `stop` is requested.
    std::optional<CaptureJob> pop(std::stop_token stop);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<CaptureJob> jobs_;
};

}  // namespace quillark
