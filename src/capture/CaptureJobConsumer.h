#pragma once

#include <functional>
#include <thread>

#include "capture/CaptureJobQueue.h"
#include "capture/ClipCaptureService.h"
#include "platform/Log.h"

namespace quillark {

// Hands the queued jobs to the capture service one at a time, in order, on a
// thread of its own (waiting for a store never holds up the GUI). A job that
// fails is logged and not retried; the next one goes on. Stops when destroyed.
class CaptureJobConsumer {
  public:
    using Stored = std::function<void(const ClipCaptureService::Outcome&)>;

    // `stored` (optional) is told of each outcome, on the consumer's thread.
    CaptureJobConsumer(CaptureJobQueue& queue, ClipCaptureService& service, Logger log,
                       Stored stored = {});

  private:
    void run(std::stop_token stop);

    CaptureJobQueue& queue_;
    ClipCaptureService& service_;
    Logger log_;
    Stored stored_;
    std::jthread thread_;  // last: started once everything above is set
};

}  // namespace quillark
