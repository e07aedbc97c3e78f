#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Pasteboard.h"

namespace quillark::test {

// A pasteboard in memory. Entries carry core type names (an entry of type
// fileURL holds one path); the snapshot holds them as they are. Tells of no
// change unless asked to, so its watchers poll.
class FakePasteboard final : public Pasteboard {
  public:
    // With a clock, a copy begun (beginOutsideCopy) is read for as long as
    // that clock moves until it is delivered; without one, or when not
    // begun, a copy is read at once.
    explicit FakePasteboard(const Clock* clock = nullptr) : clock_(clock) {}

    // What another program does: replace the contents, count one change (and
    // tell of it, when telling).
    void copyFromOutside(std::vector<PasteboardItem> items);
    // Entries of one item, in order.
    void copyFromOutside(std::vector<PasteboardEntry> entries);
    // Another program takes the pasteboard; what it copied is still being
    // read. The next copyFromOutside delivers it.
    void beginOutsideCopy();
    // The program the next outside copies come from, as the platform tells it.
    void setOwner(std::optional<ProgramTraits> owner) { nextOwner_ = std::move(owner); }
    // Tells of each outside change, as a pasteboard with owner events does.
    void setTellsChanges(bool tells) { tells_ = tells; }
    bool hasChangeHandler() const { return static_cast<bool>(handler_); }
    // Makes file URLs unreadable as local files (the fileURL type stays listed).
    void setFileURLsUnreadable(bool unreadable) { fileURLsUnreadable_ = unreadable; }

    // Another program's pasteboard session may start the count anywhere.
    void setChangeCount(std::int64_t count) { changeCount_ = count; }
    int changeCountReads() const { return changeCountReads_; }

    const std::vector<PasteboardItem>& items() const { return items_; }
    int writes() const { return writes_; }

    std::int64_t changeCount() const override {
        ++changeCountReads_;
        return changeCount_;
    }
    std::int64_t ownerChangeCount() const override { return ownerChangeCount_; }
    // Counts every change, own or outside, as the check sees them.
    std::function<bool()> unchangedCheck() override {
        return [changes = changes_, now = changes_->load()] { return changes->load() == now; };
    }
    bool notifyChanges(std::function<void()> handler) override;
    // Made of the items at each call.
    std::shared_ptr<const PasteboardContents> contents() const override;
    std::chrono::nanoseconds changeReadTime() const override { return changeReadTime_; }
    std::optional<ProgramTraits> owner() const override { return owner_; }
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    void writeTextSelection(const std::string& text) override {
        textSelection_ = text;
        textSelectionOurs_ = true;
    }
    // What the text selection holds (what writeTextSelection offered last,
    // unless selected or given back since).
    const std::optional<std::string>& textSelection() const { return textSelection_; }
    // What another program does: select `text` (nothing: give the selection up).
    void selectFromOutside(std::optional<std::string> text) {
        textSelection_ = std::move(text);
        textSelectionOurs_ = false;
    }
    // Hands the text selection over at once.
    void snapshotTextSelection(std::function<void(TextSelectionSnapshot)> done) override {
        done({true, textSelection_});
    }
    void restoreTextSelection(const TextSelectionSnapshot& saved) override {
        if (textSelectionOurs_ && saved.known) {
            textSelection_ = saved.text;
            textSelectionOurs_ = false;
        }
    }
    // Hands over the items at once, unless held.
    void snapshot(std::function<void(PasteboardSnapshot)> done) override;
    // Keeps snapshots from being handed over until released, as a slow owner does.
    void holdSnapshots() { holdSnapshots_ = true; }
    // Hands the held snapshots over with the items of now.
    void releaseSnapshots();
    std::int64_t restore(const PasteboardSnapshot& snapshot) override;

  private:
    const Clock* clock_;
    Clock::Duration begunAt_{};
    std::chrono::nanoseconds changeReadTime_{0};
    std::vector<PasteboardItem> items_;
    std::optional<ProgramTraits> owner_;
    std::optional<ProgramTraits> nextOwner_;
    std::optional<std::string> textSelection_;
    bool textSelectionOurs_ = false;
    std::int64_t changeCount_ = 0;
    std::int64_t ownerChangeCount_ = 0;
    bool ownerChangePending_ = false;
    bool tells_ = false;
    std::function<void()> handler_;
    int writes_ = 0;
    bool fileURLsUnreadable_ = false;
    bool holdSnapshots_ = false;
    std::vector<std::function<void(PasteboardSnapshot)>> heldSnapshots_;
    mutable int changeCountReads_ = 0;
    std::shared_ptr<std::atomic<std::int64_t>> changes_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace quillark::test
