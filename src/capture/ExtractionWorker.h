#pragma once

#include <memory>

#include "capture/CaptureJobQueue.h"
#include "capture/CapturedContent.h"
#include "platform/Clock.h"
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
class ExtractionWorker {
  public:
    // `jobs` and `clock` must outlive the jobs posted to `worker`.
    ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, const Clock& clock, Logger log);

    void extract(std::shared_ptr<const PasteboardContents> contents, ClipSource source);

  private:
    Executor& worker_;
    CaptureJobQueue& jobs_;
    const Clock& clock_;
    Logger log_;
};

}  // namespace quillark
