#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"

namespace quillark::test {

// A pasteboard in memory. Entries carry core type names (an entry of type
// fileURL holds one path); the snapshot holds them as they are. Tells of no
// change unless asked to, so its watchers poll.
class FakePasteboard final : public Pasteboard {
  public:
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
    bool notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() const override;
    std::optional<std::string> data(std::string_view type) const override;
    std::optional<std::vector<std::string>> filePaths() const override;
    std::optional<ProgramTraits> owner() const override { return owner_; }
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    void writeTextSelection(const std::string& text) override { textSelection_ = text; }
    // What writeTextSelection offered last.
    const std::optional<std::string>& textSelection() const { return textSelection_; }
    // Hands over the items at once, unless held.
    void snapshot(std::function<void(PasteboardSnapshot)> done) override;
    // Keeps snapshots from being handed over until released, as a slow owner does.
    void holdSnapshots() { holdSnapshots_ = true; }
    // Hands the held snapshots over with the items of now.
    void releaseSnapshots();
    std::int64_t restore(const PasteboardSnapshot& snapshot) override;

  private:
    std::vector<PasteboardItem> items_;
    std::optional<ProgramTraits> owner_;
    std::optional<ProgramTraits> nextOwner_;
    std::optional<std::string> textSelection_;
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
};

}  // namespace quillark::test
