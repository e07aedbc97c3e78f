#include <algorithm>

#include "platform/linux/X11ClipboardReaderSession.h"
#include "platform/linux/XcbReply.h"

// A read of every format the owner offers, as a paste asks for before it
// replaces the clipboard.
namespace quillark {

void X11ClipboardReader::Session::maybeSnapshot() {
    if (read_ || next_) {
        return;
    }
    if (owner_.snapshotWanted_.exchange(false)) {
        snapshotTries_ = 0;
    } else if (!snapshotAgain_) {
        return;
    }
    snapshotAgain_ = false;
    ++snapshotTries_;
    beginSnapshot();
}

void X11ClipboardReader::Session::beginSnapshot() {
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    const xcb_window_t window = reply ? reply->owner : XCB_NONE;
    if (window == XCB_NONE || owner_.ownClient_.owns(window)) {
        Result result;
        result.kind = Result::Kind::snapshot;
        result.owner = window;
        result.ours = window != XCB_NONE;
        result.ownWrites = owner_.ownWrites_.load();
        owner_.onResult_(std::move(result));
        return;
    }
    // Asked at the time the owner took the clipboard, where that is known.
    const xcb_timestamp_t time =
        window == lastOwner_ ? lastTime_ : static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME);
    begin({Result::Kind::snapshot, window, time, owner_.ownWrites_.load()});
}

void X11ClipboardReader::Session::cut(const std::string& why) {
    std::string& cutShort = read_->result.cutShort;
    cutShort += (cutShort.empty() ? "" : ", ") + why;
}

std::size_t X11ClipboardReader::Session::formatLimit() const {
    if (!read_->snapshot) {
        return owner_.limits_.maxFormatBytes;
    }
    const std::size_t room =
        owner_.limits_.maxChangeBytes - std::min(read_->kept, owner_.limits_.maxChangeBytes);
    return std::min(owner_.limits_.maxFormatBytes, room);
}

}  // namespace quillark
