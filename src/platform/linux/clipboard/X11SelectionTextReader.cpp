/*
 * Reads a selection's text on the worker thread. read posts readNow, which reuses or opens the
 * private connection, interns the selection and asks who owns it. When there is an owner, one Read
 * makes a hidden window and asks for UTF8_STRING. Only when the owner refuses does it ask for
 * STRING, whose Latin-1 bytes QString turns into UTF-8. Each convert sends the request, waits in
 * next for the matching SelectionNotify, then takes the property, following INCR transfers piece
 * by piece. Both converts share the one deadline set when the Read is built, and every take is
 * capped at maxBytes.
 */
#include "platform/linux/clipboard/X11SelectionTextReader.h"

#include <QString>

#include <poll.h>

#include <utility>

#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Passes only_if_exists as 0, so a name the server lacks is created rather than answered with
// XCB_NONE. It blocks for the reply and gives XCB_NONE only when the request itself fails.
xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

// One read, with a window of its own: an answer that comes after the read
// gave up can never land in the next read's property.
class X11SelectionTextReader::Read {
  public:
    // got fills bytes. refused means the owner answered with no property, so readNow may try
    // another target. failed (timeout, broken connection, oversize value) ends the read.
    enum class Outcome { got, refused, failed };

    // The deadline starts here, so the time limit covers both converts readNow may make with one
    // Read.
    Read(xcb_connection_t* c, const Limits& limits)
        : c_(c), limits_(limits), deadline_(SteadyClock::now() + limits.perRead) {
        property_ = internAtom(c_, "QUILLARK_SELECTION");
        incr_ = internAtom(c_, "INCR");
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A 1x1 input-only window on the first screen's root, selecting property changes: those
        // events drive incremental transfers.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_,
                          xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    // The flush sends the destroy at once, since no further request may follow on this connection
    // for a while.
    ~Read() {
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    // Asks the selection's owner for `target`; its bytes in `bytes`.
    Outcome convert(xcb_atom_t selection, xcb_atom_t target, std::string& bytes) {
        xcb_convert_selection(c_, window_, selection, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        // Events for other windows or targets are dropped, e.g. a late UTF8_STRING notify that
        // arrives while STRING is awaited.
        const auto notify = next([&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
                return false;
            }
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return n.requestor == window_ && n.target == target;
        });
        if (!notify) {
            return Outcome::failed;
        }
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property ==
            XCB_NONE) {
            return Outcome::refused;
        }
        // Taking the property deletes it, which also starts an incremental transfer.
        const auto value = take();
        if (!value) {
            return Outcome::failed;
        }
        // An INCR value holds no text; the deletion in take already asked the owner for the first
        // piece, which comes through property-change events.
        if (value->type == incr_) {
            return incremental(bytes);
        }
        bytes.assign(static_cast<const char*>(xcb_get_property_value(value.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(value.get())));
        return Outcome::got;
    }

  private:
    // The property's whole value, deleted; nothing when it is larger than allowed.
    XcbReply<xcb_get_property_reply_t> take() {
        // One word more than maxBytes allows, so an oversize value shows as bytes_after or a
        // length past the limit: 16'000'000 / 4 + 1 = 4'000'001 words, 16'000'004 bytes.
        const auto words = static_cast<std::uint32_t>(limits_.maxBytes / 4 + 1);
        XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr));
        if (!value || value->bytes_after != 0 ||
            static_cast<std::size_t>(xcb_get_property_value_length(value.get())) >
                limits_.maxBytes) {
            return nullptr;
        }
        return value;
    }

    // Pieces until an empty one ends them, each asked for by deleting the last.
    Outcome incremental(std::string& bytes) {
        // Cleared because only appends follow. The running total is checked before each append,
        // e.g. two 10 MB pieces fail at the second under the 16 MB default.
        bytes.clear();
        for (;;) {
            const auto piece = next([&](const xcb_generic_event_t& event) {
                if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
                    return false;
                }
                const auto& n = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                // Only new values count; the deletion made by take also raises a PropertyNotify,
                // with state DELETE, which must not be taken for a piece.
                return n.window == window_ && n.atom == property_ &&
                       n.state == XCB_PROPERTY_NEW_VALUE;
            });
            const auto value = piece ? take() : nullptr;
            if (!value) {
                return Outcome::failed;
            }
            const auto size = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
            // A zero-length piece is the sender's end marker.
            if (size == 0) {
                return Outcome::got;
            }
            if (bytes.size() + size > limits_.maxBytes) {
                return Outcome::failed;
            }
            bytes.append(static_cast<const char*>(xcb_get_property_value(value.get())), size);
        }
    }

    // The first event `wanted` before the deadline; others are dropped.
    template <typename Wanted>
    XcbReply<xcb_generic_event_t> next(const Wanted& wanted) {
        for (;;) {
            // Queued events are checked before any wait; those not wanted are discarded and are
            // not seen by later calls either.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                XcbReply<xcb_generic_event_t> held(event);
                if (wanted(*event)) {
                    return held;
                }
            }
            // Rounded down to whole milliseconds, so less than 1 ms left counts as expired.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - SteadyClock::now());
            if (xcb_connection_has_error(c_) != 0 || left.count() <= 0) {
                return nullptr;
            }
            // poll's result is ignored: it only wakes the loop, and the next pass reads the events
            // and checks the deadline and connection again.
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    xcb_connection_t* c_;
    // A reference to the reader's limits_, so a Read must not outlive its reader.
    const Limits& limits_;
    SteadyClock::time_point deadline_;
    xcb_atom_t property_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
};

X11SelectionTextReader::X11SelectionTextReader(std::string selection, Limits limits)
    : selection_(std::move(selection)), limits_(limits) {}

X11SelectionTextReader::~X11SelectionTextReader() = default;

void X11SelectionTextReader::read(std::function<void(TextSelectionSnapshot)> done) {
    // `this` is captured as it stands, and done runs on the worker's thread, not the caller's.
    worker_.post([this, done = std::move(done)] { done(readNow()); });
}

bool X11SelectionTextReader::connect() {
    // A connection with an error is replaced rather than reused, so a broken display link recovers
    // on the next read.
    if (c_ && xcb_connection_has_error(c_.get()) == 0) {
        return true;
    }
    // A null display name takes DISPLAY from the environment. On failure, xcb_connect returns an
    // errored connection rather than null, so the error is checked and the object released.
    c_.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(c_.get()) != 0) {
        c_.reset();
        return false;
    }
    return true;
}

TextSelectionSnapshot X11SelectionTextReader::readNow() {
    if (!connect()) {
        return {};
    }
    xcb_connection_t* c = c_.get();
    const xcb_atom_t selection = internAtom(c, selection_);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner) {
        return {};
    }
    if (owner->owner == XCB_NONE) {
        // No owner: the selection is known to hold nothing, unlike the {} results, which leave it
        // unknown.
        return {true, std::nullopt};
    }
    Read read(c, limits_);
    std::string bytes;
    // Only a refusal falls through to STRING; a failure, such as a timeout or an oversize value,
    // ends the read.
    switch (read.convert(selection, internAtom(c, "UTF8_STRING"), bytes)) {
        case Read::Outcome::got:
            return {true, std::move(bytes)};
        case Read::Outcome::failed:
            return {};
        case Read::Outcome::refused:
            break;
    }
    if (read.convert(selection, XCB_ATOM_STRING, bytes) == Read::Outcome::got) {
        // Latin-1 maps each byte to one code point, so toStdString gives UTF-8, e.g. byte 0xE9
        // becomes C3 A9.
        const QString text =
            QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return {true, text.toStdString()};
    }
    return {};
}

}  // namespace quillark
