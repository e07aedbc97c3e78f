#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/KeySender.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark {

// Puts stored clips back on the pasteboard in the form other programs expect
// for their kind, saves and restores the pasteboard around a one-step paste,
// and remembers the change counts of its own writes so that capture does not
// record them. Main thread only.
class PasteboardWriter {
  public:
    // The largest stored image file a write reads: no PNG of the largest
    // picture capture decodes is larger. A file past it is not one of ours.
    static constexpr std::int64_t maxImageFileBytes = ImageCodec::maxPixels * 5;

    explicit PasteboardWriter(Pasteboard& pasteboard) : pasteboard_(pasteboard) {}

    Pasteboard& pasteboard() { return pasteboard_; }

    bool isOwnChange(std::int64_t changeCount) const { return own_.count(changeCount) != 0; }
    // For writes made on this writer's pasteboard by someone else of this program.
    void recordOwnChange(std::int64_t changeCount);
    const std::set<std::int64_t>& ownChangeCounts() const { return own_; }

    // Returns the change count after the write, recorded as own even when
    // nothing could be written.
    std::int64_t write(const Clip& clip, const ImageStore& imageStore);
    void snapshot(std::function<void(PasteboardSnapshot)> done) {
        pasteboard_.snapshot(std::move(done));
    }
    void restore(const PasteboardSnapshot& snapshot);
    // Whether the pasteboard still holds the own write that left
    // `changeCount`: nothing changed it since, not even a copy whose
    // contents are still on their way.
    bool stillHolds(std::int64_t changeCount) const;

    // The shortcut a window of that WM_CLASS pastes with: Ctrl+V but in
    // terminals, where Ctrl+V is a key of its own (bash inserts the next
    // character literally). Names compare without case.
    static PasteKeys pasteKeysFor(std::string_view windowInstance, std::string_view windowClass);
    // The shortcut `target` pastes with; Ctrl+V when not known.
    static PasteKeys pasteKeysFor(const std::optional<RunningApplication>& target);

    // Whether `target` can paste what the pasteboard holds: a terminal that
    // pastes the text selection takes only text, or files as their paths.
    bool canPasteInto(const std::optional<RunningApplication>& target) const;

    // Posts the paste shortcut of `target` (Ctrl+V when not known) to the
    // focused window once the user's modifiers are up and `target` is in
    // front, unless the pasteboard changed by then (the keystroke would paste
    // another program's copy) or a program other than `target` and ours
    // (`ownProcessID`) came to the front.
    // Shift+Insert pastes the text selection, so the pasteboard's text (its
    // files: their paths, quoted for the shell and separated by spaces) is
    // offered there first; with neither, nothing is sent. To be called while
    // the pasteboard still holds what is to be pasted (see stillHolds).
    std::future<bool> sendPasteKeystroke(KeySender& keys,
                                         const std::optional<RunningApplication>& target,
                                         int ownProcessID);

  private:
    // What a paste into a terminal's text selection offers; nothing when
    // the pasteboard holds neither text nor files.
    std::optional<std::string> textSelectionText() const;

    Pasteboard& pasteboard_;
    std::set<std::int64_t> own_;
    // The latest own write, and the pasteboard's count of owner changes then.
    std::int64_t lastOwnChange_ = 0;
    std::int64_t ownerChangesAtLast_ = 0;
};

}  // namespace quillark
