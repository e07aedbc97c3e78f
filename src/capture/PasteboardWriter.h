#pragma once

#include <cstdint>
#include <future>
#include <set>

#include "platform/KeySender.h"
#include "platform/Pasteboard.h"
#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark {

// Puts stored clips back on the pasteboard in the form other programs expect
// for their kind, saves and restores the pasteboard around a one-step paste,
// and remembers the change counts of its own writes so that capture does not
// record them. Main thread only.
class PasteboardWriter {
  public:
    explicit PasteboardWriter(Pasteboard& pasteboard) : pasteboard_(pasteboard) {}

    Pasteboard& pasteboard() { return pasteboard_; }

    bool isOwnChange(std::int64_t changeCount) const { return own_.count(changeCount) != 0; }
    // For writes made on this writer's pasteboard by someone else of this program.
    void recordOwnChange(std::int64_t changeCount) { own_.insert(changeCount); }
    const std::set<std::int64_t>& ownChangeCounts() const { return own_; }

    // Returns the change count after the write, recorded as own even when
    // nothing could be written.
    std::int64_t write(const Clip& clip, const ImageStore& imageStore);
    PasteboardSnapshot snapshot() const { return pasteboard_.snapshot(); }
    void restore(const PasteboardSnapshot& snapshot);

    // Posts Ctrl+V to the focused window once the user's modifiers are up.
    static std::future<bool> sendPasteKeystroke(KeySender& keys) { return keys.sendPaste(); }

  private:
    Pasteboard& pasteboard_;
    std::set<std::int64_t> own_;
};

}  // namespace quillark
