// The capture road: from a new change count of the pasteboard to a job on the
// capture queue. Runs on the GUI thread within one watcher tick.
#include "model/AppModel.h"
#include "capture/CaptureJobQueue.h"
#include "capture/ClipExtractor.h"

namespace quillark {

std::optional<SkipReason> AppModel::skipReason(const std::vector<std::string>& types,
                                               const std::optional<std::string>& bundleID,
                                               const std::set<std::string>& excluded) {
    return quillark::skipReason(types, bundleID, excluded);
}

void AppModel::handlePasteboardChange(Pasteboard& pasteboard) {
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
    ClipSource source;
    if (const auto app = services_.workspace.frontmostApplication()) {
        source.bundleID = app->bundleID;
        source.appName = app->name;
    }
    if (const auto reason =
            skipReason(pasteboard.types(), source.bundleID, settings_->excludedBundleIDs())) {
        loggers_.capture.info("Skipped clipboard change: %{public}s", {reason->logText()});
        return;
    }
    auto content = ClipExtractor::extract(pasteboard, loggers_.capture);
    if (!content) {
        return;
    }
    CaptureJob job{std::move(*content), std::move(source), services_.clock.now()};
    if (jobs_) {
        jobs_->push(std::move(job));
    }
}

}  // namespace quillark
