#include <utility>

#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11WriteFormats.h"

// Taking everything the clipboard holds before a paste, and putting it back
// after.
namespace quillark {

// What this program wrote last, or what was read last where the clipboard
// can't be read any more.
PasteboardSnapshot QtPasteboard::ownSnapshot() const {
    if (contents_.entries().empty()) {
        return {};
    }
    return {PasteboardItem{contents_.entries()}};
}

void QtPasteboard::snapshot(std::function<void(PasteboardSnapshot)> done) {
    if (readerFailed_) {
        QMetaObject::invokeMethod(
            this, [this, done = std::move(done)] { done(ownSnapshot()); }, Qt::QueuedConnection);
        return;
    }
    // One read serves everyone who asks while it runs.
    snapshotWaiters_.push_back(std::move(done));
    if (snapshotWaiters_.size() == 1) {
        reader_->readEverything();
    }
}

void QtPasteboard::snapshotTaken(X11ClipboardReader::Result result) {
    PasteboardSnapshot snapshot;
    if (result.ours) {
        snapshot = ownSnapshot();
    } else if (!result.entries.empty()) {
        snapshot = {PasteboardItem{std::move(result.entries)}};
    }
    if (!result.cutShort.empty() && logger_) {
        logger_->info(
            "The clipboard is put back after a paste without some of its formats: "
            "%{public}s",
            {result.cutShort});
    }
    const auto waiters = std::exchange(snapshotWaiters_, {});
    for (const auto& done : waiters) {
        done(snapshot);
    }
}

std::int64_t QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    std::vector<PasteboardEntry> offered = X11WriteFormats::offered(snapshot);
    const std::int64_t count = publish(X11WriteFormats::forQt(offered));
    if (server_ && !offered.empty()) {
        server_->serve(offered);
    }
    return count;
}

}  // namespace quillark
