#include "capture/ExtractionWorker.h"

#include <utility>

#include "capture/ClipExtractor.h"

namespace quillark {

ExtractionWorker::ExtractionWorker(Executor& worker, CaptureJobQueue& jobs, const Clock& clock,
                                   Logger log)
    : worker_(worker), jobs_(jobs), clock_(clock), log_(log) {}

void ExtractionWorker::extract(std::shared_ptr<const PasteboardContents> contents,
                               ClipSource source) {
    worker_.post([&jobs = jobs_, &clock = clock_, log = log_, contents = std::move(contents),
                  source = std::move(source)]() mutable {
        auto content = ClipExtractor::extract(*contents, log);
        // The raw copy goes as soon as the clip is made of it.
        contents.reset();
        if (content) {
            jobs.push(CaptureJob{std::move(*content), std::move(source), clock.now()});
        }
    });
}

}  // namespace quillark
