#include <algorithm>

#include "platform/linux/XcbReply.h"
#include "platform/linux/clipboard/X11ClipboardReaderSession.h"

// A read of every format the owner offers, as a paste asks for before it
// replaces the clipboard.
namespace quillark {
namespace {

X11ClipboardReader::Result emptySnapshot(std::uint64_t ownWrites, std::uint64_t ownerChange) {
    X11ClipboardReader::Result result;
    result.kind = X11ClipboardReader::Result::Kind::snapshot;
    result.ownWrites = ownWrites;
    result.ownerChange = ownerChange;
    return result;
}

}  // namespace

void X11ClipboardReader::Session::maybeSnapshot() {
    if (read_ || next_ || abandoned_) {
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
    const std::uint64_t ownWrites = owner_.ownWrites_.load();
    const std::uint64_t ownerChange = owner_.ownerChanges_.load();
    if (window == XCB_NONE || owner_.ownClient_.owns(window)) {
        Result result = emptySnapshot(ownWrites, ownerChange);
        result.owner = window;
        result.ours = window != XCB_NONE;
        owner_.onResult_(std::move(result));
        return;
    }
    // Asked at the time the owner took the clipboard, where that is known.
    const xcb_timestamp_t time =
        window == lastOwner_ ? lastTime_ : static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME);
    begin({Result::Kind::snapshot, window, time, ownWrites, ownerChange, {}, Clock::now()});
}

void X11ClipboardReader::Session::hurrySnapshot(const std::string& why) {
    if (read_ && read_->snapshot) {
        cutRest(why);
        finish();
        return;
    }
    const bool waiting = owner_.snapshotWanted_.exchange(false) || snapshotAgain_;
    snapshotAgain_ = false;
    if (waiting) {
        Result result = emptySnapshot(owner_.ownWrites_.load(), owner_.ownerChanges_.load());
        result.cutShort = "everything (" + why + ")";
        owner_.onResult_(std::move(result));
    }
}

void X11ClipboardReader::Session::answerWithoutConnection(X11ClipboardReader& owner) {
    owner.snapshotHurried_ = false;
    if (owner.snapshotWanted_.exchange(false)) {
        Result result = emptySnapshot(owner.ownWrites_.load(), owner.ownerChanges_.load());
        result.cutShort = "everything (no connection to the X server)";
        owner.onResult_(std::move(result));
    }
}

void X11ClipboardReader::Session::abandon() {
    const std::string why = "the connection to the X server broke";
    abandoned_ = true;
    if (read_) {
        cutRest(why);
        next_.reset();
        finish();
    }
    snapshotAgain_ = false;
    answerWithoutConnection(owner_);
}

void X11ClipboardReader::Session::cut(const std::string& target, const std::string& why) {
    auto& cuts = read_->cuts;
    const auto same = std::find_if(cuts.begin(), cuts.end(),
                                   [&](const auto& group) { return group.first == why; });
    if (same == cuts.end()) {
        cuts.push_back({why, {target}});
    } else {
        same->second.push_back(target);
    }
}

// One line for all: "a, b (not in time); c (over 100 bytes)".
std::string X11ClipboardReader::Session::describeCuts() const {
    std::string text;
    for (const auto& [why, targets] : read_->cuts) {
        text += text.empty() ? "" : "; ";
        for (std::size_t i = 0; i < targets.size(); ++i) {
            text += (i == 0 ? "" : ", ") + targets[i];
        }
        text += " (" + why + ")";
    }
    return text;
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
