#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/clipboard/X11ClipboardReader.h"

namespace quillark {

// How often the clipboard changed, for checks made on other threads: the
// reader counts other programs taking it the moment it is told, this program
// counts its own writes. Shared with the checks it hands out, which may
// outlive the pasteboard: once the reader is gone they say "changed".
class X11ClipboardTally : public std::enable_shared_from_this<X11ClipboardTally> {
  public:
    explicit X11ClipboardTally(const X11ClipboardReader& reader) : reader_(&reader) {}

    // Each write of this program; GUI thread.
    void ownWrite() { ++ownWrites_; }
    // Before the reader goes; every check says "changed" from then on.
    void detach() {
        std::lock_guard lock(mutex_);
        reader_ = nullptr;
    }

    // True while neither count has moved since this call; any thread.
    std::function<bool()> unchangedCheck() {
        std::lock_guard lock(mutex_);
        if (reader_ == nullptr) {
            return [] { return false; };
        }
        return [self = shared_from_this(), owners = reader_->ownerChanges(),
                writes = ownWrites_.load()] {
            std::lock_guard lock(self->mutex_);
            return self->reader_ != nullptr && self->reader_->ownerChanges() == owners &&
                   self->ownWrites_.load() == writes;
        };
    }

  private:
    std::mutex mutex_;
    const X11ClipboardReader* reader_;
    std::atomic<std::uint64_t> ownWrites_{0};
};

}  // namespace quillark
