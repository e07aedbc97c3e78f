/*
 * Runs the storing side of capture. A jthread pops jobs and passes each to the capture service,
 * blocking on the service's future. store settles a job that was stored or failed through its own
 * fault; when the store itself is at fault, failed puts the job back at the front. waitBeforeRetry
 * then sleeps with a doubling delay, or polls the file-state hook for a failure that won't pass by
 * itself. problem_ tracks the episode, and the hook hears each change.
 */
#include "capture/CaptureJobConsumer.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace quillark {

CaptureJobConsumer::CaptureJobConsumer(CaptureJobQueue& queue, ClipCaptureService& service,
                                       Logger log, Clock& clock, Hooks hooks)
    : queue_(queue),
      service_(service),
      log_(log),
      clock_(clock),
      hooks_(std::move(hooks)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

void CaptureJobConsumer::run(std::stop_token stop) {
    while (auto job = queue_.pop(stop)) {
        // A failed store leaves the job at the front, so the next pop takes it again after the
        // wait; a stop during the wait ends the thread.
        if (!store(*job) && !waitBeforeRetry(stop)) {
            return;
        }
    }
}

void CaptureJobConsumer::finishNow() {
    // Stop comes before join, so a thread blocked in pop or in a retry sleep returns.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    // A stopped wait hands out what is there and never blocks.
    std::stop_source now;
    now.request_stop();
    while (auto job = queue_.pop(now.get_token())) {
        if (!store(*job)) {
            return;
        }
    }
}

bool CaptureJobConsumer::store(CaptureJob& job) {
    // Shared with the capture service's job, so a failed try leaves the
    // content here for the next one without a copy.
    auto content = std::make_shared<CapturedContent>(std::move(job.content));
    try {
        const auto outcome = service_.capture(content, job.source, job.capturedAt).get();
        queue_.settle();
        if (problem_) {
            log_.info("Storing clips again");
            setProblem(std::nullopt);
        }
        // Any success resets the backoff, so the next episode starts again at one second.
        retryDelay_ = firstRetryDelay;
        if (hooks_.stored) {
            hooks_.stored(outcome);
        }
        return true;
    } catch (const std::exception& e) {
        const auto problem = storeProblemOf(std::current_exception());
        // No store problem means the job itself is at fault: it is logged, settled and dropped,
        // and consuming goes on.
        if (!problem) {
            log_.error("Could not store clip: %s", {e.what()});
            queue_.settle();
            return true;
        }
        job.content = std::move(*content);
        failed(std::move(job), *problem, e.what());
        return false;
    }
}

void CaptureJobConsumer::failed(CaptureJob job, StoreProblem problem,
                                const std::string& description) {
    if (problem_ != problem) {
        // Once per episode (and again should its cause change), not per copy.
        log_.error("Could not store clip: %s", {description});
        if (!problem_) {
            // A new episode starts its backoff at firstRetryDelay; a change of cause keeps the
            // current delay.
            retryDelay_ = firstRetryDelay;
        }
        setProblem(problem);
    }
    if (!passesByItself(problem) && hooks_.fileState) {
        fileStateAtFailure_ = hooks_.fileState();
    }
    queue_.requeueFront(std::move(job));
}

void CaptureJobConsumer::setProblem(std::optional<StoreProblem> problem) {
    problem_ = problem;
    if (hooks_.problemChanged) {
        hooks_.problemChanged(problem);
    }
}

bool CaptureJobConsumer::waitBeforeRetry(std::stop_token stop) {
    if (problem_ && !passesByItself(*problem_)) {
        // Trying again can't help until someone changes the files.
        while (clock_.sleepFor(fileCheckInterval, stop)) {
            // With no fileState hook, only a stop ends this wait.
            if (hooks_.fileState && hooks_.fileState() != fileStateAtFailure_) {
                return true;
            }
        }
        return false;
    }
    const auto delay = retryDelay_;
    // The delays double up to maxRetryDelay: 1, 2, 4, 8, 16, 30, 30 seconds.
    retryDelay_ = std::min<std::chrono::nanoseconds>(retryDelay_ * 2, maxRetryDelay);
    return clock_.sleepFor(delay, stop);
}

}  // namespace quillark
