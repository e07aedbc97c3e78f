#include "platform/linux/clipboard/X11ClipboardReaderSession.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/XcbReply.h"

namespace quillark {

xcb_atom_t X11ClipboardReader::Session::atom(const std::string& name) {
    for (const auto* cache : {&atoms_, &atomCache()}) {
        if (const auto known = cache->find(name); known != cache->end()) {
            return known->second;
        }
    }
    const auto cookie =
        xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
    if (!reply) {
        return XCB_NONE;
    }
    atomCache().emplace(name, reply->atom);
    return reply->atom;
}

std::string X11ClipboardReader::Session::atomName(xcb_atom_t atom) {
    for (const auto* cache : {&atoms_, &atomCache()}) {
        for (const auto& [name, known] : *cache) {
            if (known == atom) {
                return name;
            }
        }
    }
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
    if (!reply) {
        return {};
    }
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    atomCache().emplace(name, atom);
    return name;
}

bool X11ClipboardReader::Session::start(std::string& error) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (extension == nullptr || extension->present == 0) {
        error = "the X server has no XFixes extension";
        return false;
    }
    xfixesEvent_ = extension->first_event;
    const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c_, xcb_xfixes_query_version(c_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) {
        error = "the XFixes extension did not answer";
        return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    clipboard_ = atom("CLIPBOARD");
    targetsAtom_ = atom("TARGETS");
    incr_ = atom("INCR");
    property_ = atom("QUILLARK_CLIPBOARD");
    programs_.emplace(c_);
    listener_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, listener_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c_, listener_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    holder_ = owner ? owner->owner : XCB_NONE;
    if (owner && owner->owner != XCB_NONE && !owner_.ownClient_.owns(owner->owner)) {
        lastOwner_ = owner->owner;
        begin({Result::Kind::initial,
               owner->owner,
               XCB_CURRENT_TIME,
               owner_.ownWrites_.load(),
               owner_.ownerChanges_.load(),
               {},
               Clock::now()});
    }
    xcb_flush(c_);
    return xcb_connection_has_error(c_) == 0;
}

void X11ClipboardReader::Session::selectionChanged(
    const xcb_xfixes_selection_notify_event_t& notify) {
    Change change;
    // Before anything of it is asked for: the owner may take its time.
    change.seenAt = Clock::now();
    change.ownWrites = owner_.ownWrites_.load();
    change.time = notify.selection_timestamp;
    if (notify.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ||
        notify.owner == XCB_NONE) {
        change.kind = Result::Kind::emptied;
        // Another program withdrew what it offered (a password manager
        // clearing its secret, or exiting): whatever was read of it is out of
        // date, so that nothing hands it back. This program giving up its own
        // write changes no one else's copy.
        if (!owner_.ownClient_.owns(holder_)) {
            change.ownerChange = ++owner_.ownerChanges_;
        }
        holder_ = XCB_NONE;
    } else if (owner_.ownClient_.owns(notify.owner)) {
        holder_ = notify.owner;
        // Our own write: its contents are known, and a result of whatever
        // came before it is out of date anyway.
        if (read_) {
            giveUp();
        }
        return;
    } else {
        change.owner = notify.owner;
        holder_ = notify.owner;
        // A change replaced by one already told of is given up at once: its
        // program would go unused (and an owner with thousands of windows
        // taking the clipboard in a loop would keep the reader asking).
        if (changesAhead_ == 0) {
            change.program = programs_->lookup(notify.owner);
        }
        lastOwner_ = notify.owner;
        lastTime_ = notify.selection_timestamp;
        change.ownerChange = ++owner_.ownerChanges_;
    }
    queue(change);
}

void X11ClipboardReader::Session::queue(Change change) {
    if (!read_) {
        begin(change);
        return;
    }
    // Only the read's own owner can go away: any newer one has ended it.
    next_ = change;
    if (change.kind == Result::Kind::emptied) {
        ownerGone();
    } else {
        giveUp();
    }
}

// A newer owner holds the clipboard: every request from now on would reach
// it, and what the older one has not sent yet is of a copy already replaced.
// The read ends at once with what came of it, so that an owner slow to
// answer (or never answering) holds up no later copy; the answers it still
// sends land on windows that are gone.
void X11ClipboardReader::Session::giveUp() {
    read_->superseded = true;
    cutRest("another copy replaced it first");
    finish();
}

void X11ClipboardReader::Session::begin(Change change) {
    if (change.kind == Result::Kind::emptied) {
        Result emptied;
        emptied.kind = Result::Kind::emptied;
        emptied.ownWrites = change.ownWrites;
        owner_.onResult_(std::move(emptied));
        return;
    }
    read_.emplace();
    read_->result.kind = change.kind;
    read_->result.owner = change.owner;
    read_->result.ownWrites = change.ownWrites;
    read_->result.ownerChange = change.ownerChange;
    read_->result.program = change.program;
    read_->result.seenAt = change.seenAt;
    read_->time = change.time;
    read_->changeDeadline = Clock::now() + owner_.limits_.perChange;
    read_->phase = Phase::targets;
    read_->snapshot = change.kind == Result::Kind::snapshot;
    // Told when the owner's window goes, so that a read it can no longer
    // answer ends at once (an error for a window already gone does the same).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, change.owner, XCB_CW_EVENT_MASK, &mask);
    request("TARGETS");
}

void X11ClipboardReader::Session::missed(const Change& change, const char* why) {
    Result result;
    result.kind = Result::Kind::missed;
    result.owner = change.owner;
    result.ownWrites = change.ownWrites;
    result.dropped = why;
    owner_.onResult_(std::move(result));
}

void X11ClipboardReader::Session::ownerGone() {
    read_->ownerLeft = true;
    if (read_->phase == Phase::targets) {
        read_->result.dropped = "the owner went away before listing its formats";
    }
    cutRest("owner gone before it answered");
    finish();  // what arrived before is kept
}

void X11ClipboardReader::Session::endRead() {
    if (read_) {
        if (read_->requestor != XCB_NONE) {
            xcb_destroy_window(c_, read_->requestor);
        }
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c_, read_->result.owner, XCB_CW_EVENT_MASK, &none);
        xcb_flush(c_);
        read_.reset();
    }
}

void X11ClipboardReader::Session::handle(xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        selectionChanged(reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event));
    } else if (type == XCB_SELECTION_NOTIFY) {
        selectionNotify(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
    } else if (type == XCB_PROPERTY_NOTIFY) {
        propertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
    } else if (type == XCB_DESTROY_NOTIFY) {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (read_ && destroyed.window == read_->result.owner) {
            ownerGone();
        }
    } else if (type == 0) {
        // The owner's window was gone before the read began. Other errors (a
        // requestor destroyed mid-transfer) only end the request, by its
        // time limit.
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        if (read_ && error.error_code == XCB_WINDOW &&
            error.major_code == XCB_CHANGE_WINDOW_ATTRIBUTES &&
            error.resource_id == read_->result.owner) {
            ownerGone();
        }
    }
}

bool X11ClipboardReader::Session::handleAll(std::vector<XcbReply<xcb_generic_event_t>> events) {
    const auto isChange = [this](const xcb_generic_event_t& event) {
        return (event.response_type & 0x7F) == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY;
    };
    changesAhead_ = static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const auto& event) { return isChange(*event); }));
    for (const auto& event : events) {
        if (isChange(*event)) {
            --changesAhead_;
        }
        handle(*event);
    }
    return !events.empty();
}

void X11ClipboardReader::Session::loop() {
    const int fd = xcb_get_file_descriptor(c_);
    while (!owner_.stopping_.load() && xcb_connection_has_error(c_) == 0) {
        settle();
        int timeout = -1;
        if (read_) {
            const auto due = std::min(read_->changeDeadline, read_->requestDeadline);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {owner_.wakeFd_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t wakes = 0;
            [[maybe_unused]] const auto taken = ::read(owner_.wakeFd_, &wakes, sizeof wakes);
        }
    }
}

// Handles everything due before the next wait. Replies waited for (here or
// in a read begun here) may have queued events without the descriptor
// becoming readable again: those are taken until none is left.
void X11ClipboardReader::Session::settle() {
    bool handled = true;
    while (handled && xcb_connection_has_error(c_) == 0) {
        handled = handleAll(takeEvents(true));
        checkTimes();
        maybeSnapshot();
        if (owner_.snapshotHurried_.exchange(false)) {
            hurrySnapshot("not read before the paste");
        }
        handled = handleAll(takeEvents(false)) || handled;
    }
}

std::vector<XcbReply<xcb_generic_event_t>> X11ClipboardReader::Session::takeEvents(bool unread) {
    std::vector<XcbReply<xcb_generic_event_t>> events;
    while (xcb_generic_event_t* raw =
               unread ? xcb_poll_for_event(c_) : xcb_poll_for_queued_event(c_)) {
        events.emplace_back(raw);
    }
    return events;
}

}  // namespace quillark
