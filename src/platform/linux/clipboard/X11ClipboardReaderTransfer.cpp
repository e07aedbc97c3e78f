#include <algorithm>
#include <cstring>

#include "platform/linux/XcbReply.h"
#include "platform/linux/clipboard/X11ClipboardReaderSession.h"

// One format's way from the owner: the request, the answer in a property of
// a window of its own, and the pieces of an incremental transfer.
namespace quillark {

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
    read_->pieces = false;
    read_->type = XCB_NONE;
    read_->unitBits = 8;
    read_->requestDeadline = Clock::now() + owner_.limits_.perRequest;
    const xcb_atom_t name = target == "TARGETS" ? targetsAtom_ : atom(target);
    // At the time the owner took the clipboard: an owner that came later
    // refuses it instead of answering for the older one.
    xcb_convert_selection(c_, read_->requestor, clipboard_, name, property_, read_->time);
    xcb_flush(c_);
}

std::optional<std::string> X11ClipboardReader::Session::takeProperty(std::size_t limit, bool piece,
                                                                     bool& tooLarge,
                                                                     xcb_atom_t& type,
                                                                     std::uint8_t& unitBits) {
    tooLarge = false;
    // First only the size, so that nothing over the limit is ever fetched.
    const XcbReply<xcb_get_property_reply_t> size(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, read_->requestor, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (!size || size->type == XCB_NONE) {
        return std::nullopt;
    }
    type = size->type;
    unitBits = size->format;
    if (size->bytes_after > limit) {
        tooLarge = true;
        xcb_delete_property(c_, read_->requestor, property_);
        return std::nullopt;
    }
    const std::uint32_t words = (size->bytes_after + 3) / 4;
    const XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 1, read_->requestor, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr));
    if (!value) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.get()));
    std::string taken(bytes, static_cast<std::size_t>(xcb_get_property_value_length(value.get())));
    if (value->bytes_after == 0) {
        return taken;
    }
    // Grown since its size was asked (an owner still writing to it), so the
    // server kept it. A whole answer is then no answer. A piece is all the
    // owner put there in turn: the rest is taken in the request that deletes
    // it, so that no piece is left behind for the owner to wait on. One
    // replaced meanwhile is left to the notice of its new value.
    if (!piece) {
        xcb_delete_property(c_, read_->requestor, property_);
        return std::nullopt;
    }
    if (value->type != type || value->format != unitBits) {
        return std::nullopt;
    }
    const std::size_t room = limit - std::min(limit, taken.size());
    const XcbReply<xcb_get_property_reply_t> rest(
        xcb_get_property_reply(c_,
                               xcb_get_property(c_, 1, read_->requestor, property_, type, words,
                                                static_cast<std::uint32_t>(room / 4 + 1)),
                               nullptr));
    if (!rest || rest->type != type || rest->format != unitBits) {
        return std::nullopt;
    }
    const auto restSize = static_cast<std::size_t>(xcb_get_property_value_length(rest.get()));
    if (rest->bytes_after != 0 || restSize > room) {
        tooLarge = true;
        xcb_delete_property(c_, read_->requestor, property_);
        return std::nullopt;
    }
    taken.append(static_cast<const char*>(xcb_get_property_value(rest.get())), restSize);
    return taken;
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
            notHad("refused");
        }
        return;
    }
    const std::size_t left = formatLimit();
    bool over = false;
    xcb_atom_t type = XCB_NONE;
    std::uint8_t unitBits = 8;
    std::optional<std::string> bytes = takeProperty(left, false, over, type, unitBits);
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
            // Room for all of it at once, rather than copied again as it grows.
            read_->incoming.reserve(announced);
        }
        read_->pieces = true;
        read_->requestDeadline = Clock::now() + owner_.limits_.perRequest;
        xcb_flush(c_);
        return;
    }
    read_->type = type;
    read_->unitBits = unitBits;
    gotWhole(std::move(bytes));
}

void X11ClipboardReader::Session::gotWhole(std::optional<std::string> bytes) {
    if (read_->phase == Phase::targets) {
        if (bytes && read_->unitBits != 32) {
            cut("the list of formats", "not a list of atoms");
            bytes.reset();
        }
        gotTargets(bytes.value_or(std::string()));
    } else if (bytes) {
        gotFormat(std::move(*bytes));
    } else {
        notHad("gone or changed before it was taken");
    }
}

void X11ClipboardReader::Session::propertyNotify(const xcb_property_notify_event_t& event) {
    if (!read_ || !read_->pieces || event.window != read_->requestor || event.atom != property_ ||
        event.state != XCB_PROPERTY_NEW_VALUE) {
        return;
    }
    const std::size_t room = formatLimit() - read_->incoming.size();
    bool over = false;
    xcb_atom_t type = XCB_NONE;
    std::uint8_t unitBits = 8;
    std::optional<std::string> chunk = takeProperty(room, true, over, type, unitBits);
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
        read_->pieces = false;
        gotWhole(std::move(whole));  // the list of formats too may come so
        return;
    }
    if (read_->incoming.empty()) {
        read_->type = type;
        read_->unitBits = unitBits;
    }
    read_->incoming += *chunk;
    xcb_flush(c_);
}

}  // namespace quillark
