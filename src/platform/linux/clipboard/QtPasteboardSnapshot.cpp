#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/linux/clipboard/MimeNames.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/clipboard/X11ClipboardForms.h"
#include "platform/linux/clipboard/X11WriteFormats.h"

// Taking everything the clipboard holds before a paste, and putting it back
// after.
namespace quillark {
namespace {

// The longest a paste waits for the owner once the user asked for it: what
// is not read by then is left out, and the paste goes on.
constexpr std::chrono::milliseconds kPasteReadBound{250};

}  // namespace

// What this program wrote last, or what was read last where the clipboard
// can't be read any more. Qt offered its text under X11's text targets too,
// and a restore offers exactly what it is given: they are named here.
PasteboardSnapshot QtPasteboard::ownSnapshot() const {
    std::vector<PasteboardEntry> entries = contents_->entries();
    if (entries.empty()) {
        return {};
    }
    const auto named = [&](std::string_view type) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const PasteboardEntry& e) { return e.type == type; });
    };
    if (const auto plain = named(mime::text);
        plain != entries.end() && named(mime::textUtf8) == entries.end()) {
        entries.push_back({std::string(mime::textUtf8), plain->bytes});
    }
    return {PasteboardItem{X11ClipboardForms::withTextTargets(std::move(entries))}};
}

void QtPasteboard::readAhead(bool on) {
    readingAhead_ = on;
    if (on) {
        askSnapshot();
        return;
    }
    // A paste closes its window first and asks for the snapshot in the same
    // turn of the event loop: what was read ahead serves it, and is let go
    // right after.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!readingAhead_) {
                prepared_.reset();
            }
        },
        Qt::QueuedConnection);
}

void QtPasteboard::hurrySnapshot(bool now) {
    if (now) {
        reader_->finishSnapshotNow();
        return;
    }
    QTimer::singleShot(kPasteReadBound, this, [this] {
        if (snapshotAsked_ && !snapshotWaiters_.empty()) {
            reader_->finishSnapshotNow();
        }
    });
}

void QtPasteboard::askSnapshot() {
    if (!snapshotAsked_) {
        snapshotAsked_ = true;
        reader_->readEverything();
    }
}

void QtPasteboard::snapshot(std::function<void(PasteboardSnapshot)> done) {
    if (readerFailed_) {
        QMetaObject::invokeMethod(
            this, [this, done = std::move(done)] { done(ownSnapshot()); }, Qt::QueuedConnection);
        return;
    }
    const bool current = prepared_ && prepared_->ownWrites == ownWrites_ &&
                         prepared_->ownerChange == reader_->ownerChanges();
    if (current) {
        const Prepared taken = std::exchange(prepared_, std::nullopt).value();
        logCuts(taken.cutShort);
        QMetaObject::invokeMethod(
            this, [done = std::move(done), snapshot = taken.snapshot] { done(snapshot); },
            Qt::QueuedConnection);
        return;
    }
    // One read serves everyone who asks while it runs. A read begun ahead
    // has had its time: what it has is handed over at once.
    snapshotWaiters_.push_back(std::move(done));
    askedAgain_ = false;
    const bool readAlready = snapshotAsked_;
    askSnapshot();
    hurrySnapshot(readingAhead_ || readAlready);
}

void QtPasteboard::snapshotTaken(Received read) {
    X11ClipboardReader::Result& result = read.result;
    snapshotAsked_ = false;
    const bool stale =
        result.ownWrites != ownWrites_ || result.ownerChange != reader_->ownerChanges();
    PasteboardSnapshot snapshot;
    if (result.ours) {
        snapshot = ownSnapshot();
    } else {
        auto entries = contents_->completed(std::move(result.entries), std::move(result.targets),
                                            result.ownerChange);
        // Of the owner's STRING read now, or of the one capture read.
        latin1Text_ = read.latin1Text ? std::move(read.latin1Text) : contents_->latin1Text();
        if (!entries.empty()) {
            snapshot = {PasteboardItem{std::move(entries)}};
        }
    }
    if (snapshotWaiters_.empty()) {
        if (readingAhead_) {
            prepared_ = Prepared{std::move(snapshot), std::move(result.cutShort),
                                 result.ownerChange, result.ownWrites};
            if (stale) {
                askSnapshot();
            }
        }
        return;
    }
    if (stale && !askedAgain_) {
        // Of a copy replaced since it was asked for: the newest is wanted.
        askedAgain_ = true;
        askSnapshot();
        hurrySnapshot(readingAhead_);
        return;
    }
    logCuts(result.cutShort);
    const auto waiters = std::exchange(snapshotWaiters_, {});
    for (const auto& done : waiters) {
        done(snapshot);
    }
}

void QtPasteboard::logCuts(const std::string& cutShort) {
    if (!cutShort.empty() && logger_) {
        logger_->info(
            "The clipboard is put back after a paste without some of its formats: "
            "%{public}s",
            {cutShort});
    }
}

std::int64_t QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    const std::vector<PasteboardEntry> offered = X11WriteFormats::offered(snapshot);
    // Held no longer than needed: it may be two large buffers.
    const auto text = std::exchange(latin1Text_, std::nullopt);
    return publish(X11WriteFormats::forQt(offered, text ? &*text : nullptr), &offered);
}

}  // namespace quillark
