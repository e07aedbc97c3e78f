#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "capture/CaptureJobQueue.h"
#include "capture/ClipCaptureService.h"
#include "capture/StoreProblem.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace quillark {

// Hands the queued jobs to the capture service one at a time, in order, on a
// thread of its own (waiting for a store never holds up the GUI). A job whose
// store fails for a reason of its own is logged and dropped. One that fails
// because of the store itself waits at the front of the queue: after a
// failure that can pass (a lock, a full disk) it is tried again with growing
// pauses; after one that can't (a read-only file) only once the files have
// changed. Such an episode is logged once and reported through
// `problemChanged`. Stops when destroyed.
class CaptureJobConsumer {
  public:
    using Stored = std::function<void(const ClipCaptureService::Outcome&)>;
    // The store's problem as it changes; nothing once a store succeeded again.
    using ProblemChanged = std::function<void(std::optional<StoreProblem>)>;
    // A token of the state of the files the store writes (owner, mode, change
    // time); a new token ends the wait after a read-only failure.
    using FileState = std::function<std::string()>;

    // Every hook is optional and called on the consumer's thread.
    struct Hooks {
        Stored stored;
        ProblemChanged problemChanged;
        FileState fileState;
    };

    static constexpr std::chrono::seconds firstRetryDelay{1};
    static constexpr std::chrono::seconds maxRetryDelay{30};
    static constexpr std::chrono::seconds fileCheckInterval{5};

    CaptureJobConsumer(CaptureJobQueue& queue, ClipCaptureService& service, Logger log,
                       Clock& clock, Hooks hooks = {});

    // For a process that must end now (its display went away): ends the
    // consumer's thread once the store in hand is done, then tries the jobs
    // still waiting once each, in order, on the caller's thread, without the
    // pauses between tries. The first that fails for a problem of the store
    // stays waiting with those behind it. Called once; nothing is consumed after.
    void finishNow();

  private:
    void run(std::stop_token stop);
    // Stores one job; false when it went back to the queue for another try.
    bool store(CaptureJob& job);
    void failed(CaptureJob job, StoreProblem problem, const std::string& description);
    void setProblem(std::optional<StoreProblem> problem);
    // Sleeps before the next try of the job at the front; false on stop.
    bool waitBeforeRetry(std::stop_token stop);

    CaptureJobQueue& queue_;
    ClipCaptureService& service_;
    Logger log_;
    Clock& clock_;
    Hooks hooks_;
    std::optional<StoreProblem> problem_;
    std::chrono::nanoseconds retryDelay_{firstRetryDelay};
    std::string fileStateAtFailure_;
    std::jthread thread_;  // last: started once everything above is set
};

}  // namespace quillark
