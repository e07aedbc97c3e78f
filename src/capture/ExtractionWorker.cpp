#include "capture/ExtractionWorker.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "capture/ClipExtractor.h"

namespace quillark {

ExtractionWorker::ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, Logger log)
    : ExtractionWorker(worker, jobs, log, Limits{}) {}

ExtractionWorker::ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, Logger log,
                                   Limits limits)
    : worker_(worker), jobs_(jobs), log_(log), limits_(limits) {}

void ExtractionWorker::extract(std::shared_ptr<const PasteboardContents> contents,
                               ClipSource source, Date noticedAt) {
    const std::size_t bytes = contents->byteSize();
    std::vector<std::size_t> dropped;
    // Not saved from now on, should the application end before it is.
    jobs_.announce();
    {
        const std::lock_guard lock(backlog_->mutex);
        auto& waiting = backlog_->waiting;
        waiting.push_back({std::move(contents), std::move(source), noticedAt, bytes});
        backlog_->bytes += bytes;
        while (waiting.size() > 1 &&
               (waiting.size() > limits_.copies || backlog_->bytes > limits_.bytes)) {
            dropped.push_back(waiting.front().bytes);
            backlog_->bytes -= waiting.front().bytes;
            waiting.pop_front();
        }
    }
    for (const std::size_t size : dropped) {
        jobs_.withdraw();
        log_.error(
            "Copies came faster than they could be read: dropped the oldest waiting copy "
            "(%lld bytes)",
            {static_cast<std::int64_t>(size)});
    }
    // One job per copy taken in; a job whose copy was dropped finds the next
    // one taken already, and nothing left for it.
    worker_.post([backlog = backlog_, &jobs = jobs_, log = log_] {
        std::optional<Waiting> next;
        {
            const std::lock_guard lock(backlog->mutex);
            if (backlog->waiting.empty()) {
                return;
            }
            next = std::move(backlog->waiting.front());
            backlog->waiting.pop_front();
            backlog->bytes -= next->bytes;
        }
        auto content = ClipExtractor::extract(*next->contents, log);
        // The raw copy goes as soon as the clip is made of it.
        next->contents.reset();
        if (content) {
            jobs.arrive(CaptureJob{std::move(*content), std::move(next->source), next->noticedAt});
        } else {
            jobs.withdraw();
        }
    });
}

}  // namespace quillark
