#include "platform/linux/X11ClipboardReaderSession.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

namespace quillark {
namespace {

// The most formats of one owner that are looked at.
constexpr std::size_t kMaxTargets = 256;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

bool isMetaTarget(std::string_view name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" ||
           name == "SAVE_TARGETS" || name == "DELETE" || name == "INCR";
}

// Targets a snapshot never asks for: asking does something to the owner or
// its selection, or the answer names a server resource of the owner's (gone
// with it) rather than holding data.
bool leftOutOfSnapshot(std::string_view name) {
    return name == "INSERT_SELECTION" || name == "INSERT_PROPERTY" || name == "PIXMAP" ||
           name == "BITMAP" || name == "DRAWABLE" || name == "COLORMAP" ||
           name == "CLIENT_WINDOW";
}

// How often a snapshot starts again when a newer owner takes the clipboard
// while it is read.
constexpr int kSnapshotTries = 3;

// The MIME name a format read is kept under.
std::string mimeName(const std::string& target) {
    if (target == "UTF8_STRING") {
        return "text/plain;charset=utf-8";
    }
    if (target == "STRING") {
        return "text/plain";
    }
    return target;
}

// Formats whose size past the limit drops the change whole: the text cap
// drops a change, so a text cut short must not let another format through.
bool isTextTarget(const std::string& target) {
    return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" ||
           target == "text/plain" || target == "STRING" || target == "text/uri-list" ||
           target == "x-special/gnome-copied-files";
}

std::string latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

xcb_atom_t X11ClipboardReader::Session::atom(const std::string& name) {
    if (const auto known = atoms_.find(name); known != atoms_.end()) {
        return known->second;
    }
    const auto cookie =
        xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
    if (!reply) {
        return XCB_NONE;
    }
    atoms_.emplace(name, reply->atom);
    return reply->atom;
}

bool X11ClipboardReader::Session::start(std::string& error) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (extension == nullptr || extension->present == 0) {
        error = "the X server has no XFixes extension";
        return false;
    }
    xfixesEvent_ = extension->first_event;
    const Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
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
    listener_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, listener_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c_, listener_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    if (owner && owner->owner != XCB_NONE && !owner_.ownClient_.owns(owner->owner)) {
        lastOwner_ = owner->owner;
        begin({Result::Kind::initial, owner->owner, XCB_CURRENT_TIME, owner_.ownWrites_.load()});
    }
    xcb_flush(c_);
    return xcb_connection_has_error(c_) == 0;
}

void X11ClipboardReader::Session::selectionChanged(
    const xcb_xfixes_selection_notify_event_t& notify) {
    Change change;
    change.ownWrites = owner_.ownWrites_.load();
    change.time = notify.selection_timestamp;
    if (notify.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ||
        notify.owner == XCB_NONE) {
        change.kind = Result::Kind::emptied;
    } else if (owner_.ownClient_.owns(notify.owner)) {
        // Our own write: its contents are known. Whatever came before it can
        // no longer be asked for; a result of it is out of date anyway.
        if (read_) {
            read_->superseded = true;
        }
        if (next_ && next_->kind == Result::Kind::changed) {
            missed(*next_, "another copy replaced it before it could be read");
        }
        next_.reset();
        return;
    } else {
        change.owner = notify.owner;
        lastOwner_ = notify.owner;
        lastTime_ = notify.selection_timestamp;
        ++owner_.ownerChanges_;
    }
    queue(change);
}

void X11ClipboardReader::Session::queue(Change change) {
    if (!read_) {
        begin(change);
        return;
    }
    // The read in progress keeps the answer on its way; the newer change
    // waits for it. Of two waiting changes only the newer can still be read.
    const bool readOwnerIsNewest = !next_;
    read_->superseded = true;
    if (next_ && next_->kind == Result::Kind::changed) {
        missed(*next_, change.kind == Result::Kind::emptied
                           ? "its owner went away before it could be read"
                           : "another copy replaced it before it could be read");
    }
    next_ = change;
    if (change.kind == Result::Kind::emptied && readOwnerIsNewest) {
        ownerGone();
    }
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
    if (read_->phase == Phase::targets) {
        read_->result.dropped = "the owner went away before listing its formats";
    }
    finish();  // what arrived before is kept
}

void X11ClipboardReader::Session::request(const std::string& target) {
    // A window per request: an answer given up on (too late, too large) can
    // then never land in the property of the next one.
    if (read_->requestor != XCB_NONE) {
        xcb_destroy_window(c_, read_->requestor);
    }
    read_->requestor = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, read_->requestor, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    read_->current = target;
    read_->incoming.clear();
    read_->requestDeadline = Clock::now() + owner_.limits_.perRequest;
    const xcb_atom_t name = target == "TARGETS" ? targetsAtom_ : atom(target);
    // At the time the owner took the clipboard: an owner that came later
    // refuses it instead of answering for the older one.
    xcb_convert_selection(c_, read_->requestor, clipboard_, name, property_, read_->time);
    xcb_flush(c_);
}

std::optional<std::string> X11ClipboardReader::Session::takeProperty(std::size_t limit,
                                                                     bool& tooLarge,
                                                                     xcb_atom_t& type) {
    tooLarge = false;
    // First only the size, so that nothing over the limit is ever fetched.
    const Reply<xcb_get_property_reply_t> size(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, read_->requestor, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (!size || size->type == XCB_NONE) {
        return std::nullopt;
    }
    type = size->type;
    if (size->bytes_after > limit) {
        tooLarge = true;
        xcb_delete_property(c_, read_->requestor, property_);
        return std::nullopt;
    }
    const std::uint32_t words = (size->bytes_after + 3) / 4;
    const Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 1, read_->requestor, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr));
    if (!value) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(value.get())));
}

void X11ClipboardReader::Session::selectionNotify(const xcb_selection_notify_event_t& event) {
    if (!read_ || event.requestor != read_->requestor) {
        return;  // the answer to a read already given up
    }
    if (event.property == XCB_NONE) {
        // The owner refused this format.
        if (read_->phase == Phase::targets) {
            read_->result.dropped = "the owner did not list its formats";
            finish();
        } else {
            nextFormat();
        }
        return;
    }
    const std::size_t left = formatLimit();
    bool over = false;
    xcb_atom_t type = XCB_NONE;
    std::optional<std::string> bytes = takeProperty(left, over, type);
    if (over) {
        tooLarge();
        return;
    }
    if (type == incr_) {
        // The value is a lower bound of the size; the chunks follow as the
        // property is deleted again and again.
        if (bytes && bytes->size() >= 4) {
            std::uint32_t announced = 0;
            std::memcpy(&announced, bytes->data(), 4);
            if (announced > left) {
                tooLarge();
                return;
            }
        }
        read_->phase = Phase::incremental;
        read_->requestDeadline = Clock::now() + owner_.limits_.perRequest;
        xcb_flush(c_);
        return;
    }
    if (read_->phase == Phase::targets) {
        gotTargets(bytes.value_or(std::string()));
    } else if (bytes) {
        gotFormat(std::move(*bytes));
    } else {
        nextFormat();
    }
}

void X11ClipboardReader::Session::propertyNotify(const xcb_property_notify_event_t& event) {
    if (!read_ || read_->phase != Phase::incremental || event.window != read_->requestor ||
        event.atom != property_ || event.state != XCB_PROPERTY_NEW_VALUE) {
        return;
    }
    const std::size_t room = formatLimit() - read_->incoming.size();
    bool over = false;
    xcb_atom_t type = XCB_NONE;
    std::optional<std::string> chunk = takeProperty(room, over, type);
    if (over) {
        tooLarge();
        return;
    }
    if (!chunk) {
        return;
    }
    read_->requestDeadline = Clock::now() + owner_.limits_.perRequest;
    if (chunk->empty()) {
        std::string whole = std::move(read_->incoming);
        read_->phase = Phase::data;
        gotFormat(std::move(whole));
        return;
    }
    read_->incoming += *chunk;
    xcb_flush(c_);
}

void X11ClipboardReader::Session::gotTargets(const std::string& bytes) {
    const std::size_t count = std::min(bytes.size() / 4, kMaxTargets);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_atom_t target = XCB_NONE;
        std::memcpy(&target, bytes.data() + 4 * i, 4);
        cookies.push_back(xcb_get_atom_name(c_, target));
    }
    std::vector<std::string>& targets = read_->result.targets;
    for (const auto cookie : cookies) {
        const Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, cookie, nullptr));
        if (!reply) {
            continue;
        }
        std::string name(xcb_get_atom_name_name(reply.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        if (!isMetaTarget(name) &&
            std::find(targets.begin(), targets.end(), name) == targets.end()) {
            targets.push_back(std::move(name));
        }
    }
    if (read_->snapshot) {
        std::copy_if(targets.begin(), targets.end(), std::back_inserter(read_->queue),
                     [](const std::string& target) { return !leftOutOfSnapshot(target); });
    } else {
        for (const auto& group : wanted()) {
            for (const auto& choice : group) {
                if (std::find(targets.begin(), targets.end(), choice) != targets.end()) {
                    read_->queue.push_back(choice);
                    break;
                }
            }
        }
    }
    read_->phase = Phase::data;
    nextFormat();
}

void X11ClipboardReader::Session::gotFormat(std::string bytes) {
    const std::string& target = read_->current;
    read_->kept += bytes.size();
    if (read_->snapshot) {
        // Given back as the owner gave it: same name, same bytes.
        read_->result.entries.push_back({target, std::move(bytes)});
        nextFormat();
        return;
    }
    if (target == "STRING") {
        bytes = latin1ToUtf8(bytes);
    }
    read_->result.entries.push_back({mimeName(target), std::move(bytes)});
    nextFormat();
}

void X11ClipboardReader::Session::nextFormat() {
    if (read_->superseded && !read_->queue.empty() && read_->result.entries.empty()) {
        read_->result.dropped = "another copy replaced it before it was read";
    }
    if (read_->queue.empty() || read_->superseded || read_->kept >= owner_.limits_.maxChangeBytes) {
        if (read_->snapshot && !read_->superseded && !read_->queue.empty()) {
            for (const auto& target : read_->queue) {
                cut(target + " (past " + std::to_string(owner_.limits_.maxChangeBytes) +
                    " bytes in all)");
            }
        }
        finish();
        return;
    }
    const std::string next = read_->queue.front();
    read_->queue.erase(read_->queue.begin());
    read_->phase = Phase::data;
    request(next);
}

void X11ClipboardReader::Session::tooLarge() {
    const std::string target = read_->current;
    if (read_->snapshot) {
        cut(target + " (over " + std::to_string(formatLimit()) + " bytes)");
        nextFormat();
        return;
    }
    if (!isTextTarget(target)) {
        nextFormat();  // another format may still do
        return;
    }
    read_->result.entries.clear();
    read_->result.dropped = "the format " + target + " is over " +
                            std::to_string(owner_.limits_.maxFormatBytes) + " bytes";
    finish();
}

void X11ClipboardReader::Session::checkTimes() {
    if (!read_) {
        return;
    }
    const auto now = Clock::now();
    const bool changeOver = now >= read_->changeDeadline;
    if (!changeOver && now < read_->requestDeadline) {
        return;
    }
    if (read_->phase == Phase::targets) {
        read_->result.dropped = "the owner did not list its formats in time";
        if (read_->snapshot) {
            cut("the list of formats (not in time)");
        }
        finish();
        return;
    }
    if (read_->snapshot) {
        cut(read_->current + " (not in time)");
        if (changeOver) {
            for (const auto& target : read_->queue) {
                cut(target + " (not in time)");
            }
        }
    }
    if (changeOver) {
        finish();  // what arrived in time is kept
    } else {
        nextFormat();
    }
}

void X11ClipboardReader::Session::finish() {
    const bool again = read_->snapshot && read_->superseded && snapshotTries_ < kSnapshotTries;
    if (read_->snapshot && read_->superseded && !again) {
        cut("the clipboard kept changing while it was read");
    }
    Result result = std::move(read_->result);
    endRead();
    if (again) {
        // What it read belongs to an older owner: read the newest instead,
        // once the change that replaced it has been read.
        snapshotAgain_ = true;
    } else {
        owner_.onResult_(std::move(result));
    }
    if (next_) {
        const Change change = *next_;
        next_.reset();
        begin(change);
    }
    maybeSnapshot();
}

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
    const Reply<xcb_get_selection_owner_reply_t> reply(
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

void X11ClipboardReader::Session::loop() {
    const int fd = xcb_get_file_descriptor(c_);
    while (!owner_.stopping_.load() && xcb_connection_has_error(c_) == 0) {
        // Replies waited for above may have queued events without the
        // descriptor becoming readable again: take those first.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
            const Reply<xcb_generic_event_t> event(raw);
            handle(*event);
        }
        checkTimes();
        maybeSnapshot();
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

}  // namespace quillark
