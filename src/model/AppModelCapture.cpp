// The capture road: from a new change count of the pasteboard to a job on the
// capture queue. The checks run on the GUI thread within one watcher tick and
// read only the change's type names; what grows with the copy runs on the
// extraction worker.
#include "capture/CaptureJobConsumer.h"
#include "capture/CaptureJobQueue.h"
#include "capture/CopyMaker.h"
#include "capture/ExtractionWorker.h"
#include "model/AppModel.h"
#include "platform/SerialExecutor.h"

namespace quillark {
namespace {

// The application that made the copy. This program never stands for
// another's copy: with one of its own windows in front, a copy from an
// unknown program has no source.
ClipSource clipSource(const std::optional<RunningApplication>& maker, int ownProcessID) {
    if (!maker || maker->processID == ownProcessID) {
        return {};
    }
    return ClipSource{maker->bundleID, maker->name};
}

}  // namespace

std::optional<SkipReason> AppModel::skipReason(const std::vector<std::string>& types,
                                               const std::optional<RunningApplication>& maker,
                                               const std::optional<RunningApplication>& frontmost,
                                               const std::set<std::string>& excluded) {
    return quillark::skipReason(types, maker, frontmost, excluded);
}

void AppModel::startExtraction() {
    Executor* worker = options_.extraction;
    if (worker == nullptr) {
        extractionThread_ = std::make_unique<SerialExecutor>();
        worker = extractionThread_.get();
    }
    extraction_ = std::make_unique<ExtractionWorker>(*worker, *jobs_, loggers_.capture);
}

std::size_t AppModel::finishCapturesNow() {
    if (!consumer_) {
        return 0;
    }
    // What is being extracted reaches the queue first.
    if (extractionThread_) {
        extractionThread_->submit([] {}).wait();
    }
    consumer_->finishNow();
    // If the history can't take them before the application must end (say,
    // another file stands at its path, or the disk is full), these are lost,
    // with any copy still on its way to the queue: the log says how many.
    const std::size_t notSaved = jobs_ ? jobs_->notSaved()->load() : 0;
    if (notSaved > 0) {
        CaptureJobQueue::logEndingNotSaved(loggers_.capture, notSaved);
    }
    return notSaved;
}

std::shared_ptr<const std::atomic<std::size_t>> AppModel::capturesNotSaved() const {
    return jobs_ ? jobs_->notSaved() : nullptr;
}

void AppModel::handlePasteboardChange(Pasteboard& pasteboard) {
    // The copy's time: when it was made, not when it is stored. Whatever
    // comes after (its owner slow to hand it over, a large picture to
    // extract) must not make it look newer than a panel shown meanwhile.
    const Date noticedAt = services_.clock.now() -
                           std::chrono::duration_cast<Clock::Duration>(pasteboard.changeReadTime());
    if (writer_.isOwnChange(pasteboard.changeCount())) {
        return;
    }
    if (settings_->isPaused()) {
        return;
    }
    // Nothing of the pasteboard is read before this point but its change count.
    if (accessBehavior_ != PasteboardAccess::alwaysAllow &&
        accessBehavior_ != PasteboardAccess::notDetermined) {
        return;
    }
    const auto program = pasteboard.owner();
    std::optional<RunningApplication> owner;
    if (program) {
        owner = services_.workspace.applicationOf(*program);
    }
    const auto frontmost = services_.workspace.frontmostApplication();
    const auto maker = copyMaker(program, owner, frontmost);
    auto contents = pasteboard.contents();
    if (const auto reason =
            skipReason(contents->types(), maker, frontmost, settings_->excludedBundleIDs())) {
        loggers_.capture.info("Skipped clipboard change: %{public}s", {reason->logText()});
        return;
    }
    if (extraction_) {
        extraction_->extract(std::move(contents), clipSource(maker, services_.processID),
                             noticedAt);
    }
}

}  // namespace quillark
