/*
 * The in-memory pasteboard behind its header. Outside copies and own writes replace the items and
 * raise both the change count and the shared `changes_` counter that unchangedCheck() compares
 * against. An outside copy may be split into beginOutsideCopy() and copyFromOutside(). The owner
 * change is then counted at the start, and the read time is the clock time between the two calls.
 * Snapshots can be held, then handed over at release with the items current at that moment.
 */
#include "fakes/FakePasteboard.h"

#include <algorithm>
#include <utility>

namespace quillark::test {

void FakePasteboard::beginOutsideCopy() {
    ++ownerChangeCount_;
    ++*changes_;
    ownerChangePending_ = true;
    begunAt_ = clock_ != nullptr ? clock_->continuousNow() : Clock::Duration{};
}

void FakePasteboard::copyFromOutside(std::vector<PasteboardItem> items) {
    // A copy already begun was counted by beginOutsideCopy(), so it is not counted twice: begin
    // then copy raises ownerChangeCount by one, not two.
    if (!ownerChangePending_) {
        ++ownerChangeCount_;
        ++*changes_;
    }
    changeReadTime_ = ownerChangePending_ && clock_ != nullptr ? clock_->continuousNow() - begunAt_
                                                               : std::chrono::nanoseconds{0};
    ownerChangePending_ = false;
    items_ = std::move(items);
    owner_ = nextOwner_;
    ++changeCount_;
    if (handler_) {
        // The handler is copied first so it may replace or clear `handler_` while it runs.
        const auto handler = handler_;
        handler();
    }
}

bool FakePasteboard::notifyChanges(std::function<void()> handler) {
    if (!tells_) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void FakePasteboard::copyFromOutside(std::vector<PasteboardEntry> entries) {
    copyFromOutside(std::vector<PasteboardItem>{PasteboardItem{std::move(entries)}});
}

std::shared_ptr<const PasteboardContents> FakePasteboard::contents() const {
    std::vector<std::string> types;
    std::vector<PasteboardTypeData> data;
    std::vector<std::string> paths;
    for (const auto& item : items_) {
        for (const auto& entry : item.entries) {
            if (std::find(types.begin(), types.end(), entry.type) == types.end()) {
                types.push_back(entry.type);
            }
            if (entry.type == PasteboardType::fileURL) {
                // Unreadable file URLs still leave fileURL listed in `types` but add no path.
                if (!fileURLsUnreadable_) {
                    paths.push_back(entry.bytes);
                }
            } else {
                data.push_back({entry.type, entry.bytes});
            }
        }
    }
    return std::make_shared<const PasteboardContents>(std::move(types), std::move(data),
                                                      std::move(paths));
}

std::int64_t FakePasteboard::write(const std::vector<PasteboardItem>& items) {
    items_ = items;
    // An own write has no outside owner and no read time.
    owner_.reset();
    changeReadTime_ = {};
    ++writes_;
    ++*changes_;
    return ++changeCount_;
}

void FakePasteboard::snapshot(std::function<void(PasteboardSnapshot)> done) {
    if (holdSnapshots_) {
        heldSnapshots_.push_back(std::move(done));
        return;
    }
    done(items_);
}

void FakePasteboard::releaseSnapshots() {
    holdSnapshots_ = false;
    for (const auto& done : std::exchange(heldSnapshots_, {})) {
        done(items_);
    }
}

std::int64_t FakePasteboard::restore(const PasteboardSnapshot& snapshot) {
    return write(snapshot);
}

}  // namespace quillark::test
