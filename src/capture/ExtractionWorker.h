#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "capture/CaptureJobQueue.h"
#include "capture/CapturedContent.h"
#include "platform/Executor.h"
#include "platform/Log.h"
#include "platform/PasteboardContents.h"

namespace quillark {

// The part of the capture road that grows with the copy: extracting the clip
// (reading the formats, hashing the content) and queueing its capture job.
// The GUI thread decides whether a change is to be recorded and hands its
// contents over; this does the rest on `worker`, which runs its jobs one at a
// time in the order they were posted, so the jobs are queued in the order of
// the changes. Contents handed over stay as they were read, however the
// pasteboard moves on meanwhile.
//
// Copies that wait for the worker are bounded as the capture queue's jobs
// are: when copies come faster than they are extracted (another program
// copying large things in a loop), the oldest waiting copy is let go, with
// a log line; the newest always stays.
//
// A copy counts among the capture queue's copies not saved from the moment
// it is handed over, waiting for the worker or being extracted, until its
// job is queued (or it is let go, or nothing could be made of it).
class ExtractionWorker {
  public:
    struct Limits {
        std::size_t copies = CaptureJobQueue::capacity;
        std::size_t bytes = CaptureJobQueue::byteCapacity;
    };

    // `jobs` must outlive the jobs posted to `worker`.
    ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, Logger log);
    ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, Logger log, Limits limits);

    // `noticedAt`: when the change was noticed, before anything of it was
    // read; the clip's time, however long reading and extracting it take.
    void extract(std::shared_ptr<const PasteboardContents> contents, ClipSource source,
                 Date noticedAt);

  private:
    struct Waiting {
        std::shared_ptr<const PasteboardContents> contents;
        ClipSource source;
        Date noticedAt;
        std::size_t bytes = 0;
    };
    // Shared with the jobs posted, which may outlive this.
    struct Backlog {
        std::mutex mutex;
        std::deque<Waiting> waiting;
        std::size_t bytes = 0;
    };

    Executor& worker_;
    CaptureJobQueue& jobs_;
    Logger log_;
    Limits limits_;
    std::shared_ptr<Backlog> backlog_ = std::make_shared<Backlog>();
};

}  // namespace quillark
