#include "capture/CaptureJobConsumer.h"

#include <exception>

namespace quillark {

CaptureJobConsumer::CaptureJobConsumer(CaptureJobQueue& queue, ClipCaptureService& service,
                                       Logger log, Stored stored)
    : queue_(queue),
      service_(service),
      log_(log),
      stored_(std::move(stored)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

void CaptureJobConsumer::run(std::stop_token stop) {
    while (auto job = queue_.pop(stop)) {
        try {
            const auto outcome =
                service_.capture(std::move(job->content), std::move(job->source), job->capturedAt)
                    .get();
            if (stored_) {
                stored_(outcome);
            }
        } catch (const std::exception& error) {
            log_.error("Could not store clip: %s", {error.what()});
        }
    }
}

}  // namespace quillark
