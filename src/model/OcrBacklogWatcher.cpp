#include "model/OcrBacklogWatcher.h"

#include <exception>
#include <utility>

#include "model/ErrorText.h"
#include "semantic/IndexHelperClient.h"

namespace quillark {

// Each pending count of one or more starts a pass once the previous one has
// ended. A pass that found recognition unable to run at all (the helper can't
// start, no language data) leaves the pictures waiting; the next try then
// waits a few minutes rather than following every copy. A pass that failed
// (the database read-only, locked or full, a row it could not read) starts
// again only after a commit it did not see: trying again on the same database
// would only fail the same way.
OcrBacklogWatcher::OcrBacklogWatcher(AppDatabase& database, ImageStore imageStore,
                                     std::shared_ptr<IndexHelperClient> helper, MainExecutor& main,
                                     BackgroundTasks& background, Logger logger)
    : database_(database),
      imageStore_(std::move(imageStore)),
      helper_(std::move(helper)),
      main_(main),
      background_(background),
      logger_(std::move(logger)) {
    // The observation, the retry and the pass deliver nothing once this is
    // gone, so their callbacks may hold `this`.
    observation_ =
        database_.writer().observe([](Connection& db) { return OcrBackfill::pendingOCRCount(db); },
                                   main_, [this](std::int64_t count) { countChanged(count); },
                                   [this](std::exception_ptr error) {
                                       logger_.error("Could not watch OCR: %s", {errorText(error)});
                                   });
}

OcrBacklogWatcher::~OcrBacklogWatcher() {
    pass_.cancel();
}

void OcrBacklogWatcher::countChanged(std::int64_t count) {
    pendingCount_ = count;
    ++commitsSeen_;
    runPassIfDue();
}

void OcrBacklogWatcher::runPassIfDue() {
    if (running_ || waiting_ || pendingCount_ < 1 || failedAtCommit_ == commitsSeen_) {
        return;
    }
    running_ = true;
    const std::uint64_t commitsAtStart = commitsSeen_;
    AppDatabase* database = &database_;
    std::shared_ptr<IndexHelperClient> helper = helper_;
    const ImageStore store = imageStore_;
    const Logger logger = logger_;
    pass_ = background_.run(
        [database, helper, store, logger](std::stop_token stop) {
            return OcrBackfill::runOCRBackfill(*database, store, *helper, logger, stop);
        },
        [this, commitsAtStart](OcrBackfill::PassEnd end) { passEnded(end, commitsAtStart); },
        [this, commitsAtStart](std::exception_ptr) {
            passEnded(OcrBackfill::PassEnd::failed, commitsAtStart);
        });
}

void OcrBacklogWatcher::passEnded(OcrBackfill::PassEnd end, std::uint64_t commitsAtStart) {
    running_ = false;
    if (end == OcrBackfill::PassEnd::recognitionUnavailable) {
        waiting_ = true;
        retry_ = main_.schedule(retryDelay, [this] {
            waiting_ = false;
            runPassIfDue();
        });
        return;
    }
    if (end == OcrBackfill::PassEnd::failed) {
        failedAtCommit_ = commitsAtStart;
    }
    runPassIfDue();
}

}  // namespace quillark
