#include "platform/linux/clipboard/X11IncrementalSender.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/linux/XcbReply.h"

namespace quillark {
namespace {

// The events a transfer is driven by.
constexpr std::uint32_t kWatched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

xcb_atom_t internIncr(xcb_connection_t* c) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "INCR"), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The largest piece the server takes in one request, in whole 32-bit units.
std::size_t pieceBytesFor(xcb_connection_t* c, std::size_t wanted) {
    // xcb counts in 4-byte units; the request's own header takes 24 bytes.
    const std::size_t request = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    const std::size_t fits = request > 64 ? request - 64 : 4;
    return std::max<std::size_t>(4, std::min(wanted, fits) / 4 * 4);
}

}  // namespace

X11IncrementalSender::X11IncrementalSender(xcb_connection_t* connection, SlicedJobs& jobs,
                                           Limits limits)
    : c_(connection),
      jobs_(jobs),
      limits_(limits),
      incr_(internIncr(connection)),
      pieceBytes_(pieceBytesFor(connection, limits.pieceBytes)),
      clientMask_(xcb_get_setup(connection)->resource_id_mask) {
    idleCheck_.setInterval(
        std::max<std::chrono::milliseconds>(limits_.idle / 4, std::chrono::milliseconds(10)));
    connect(&idleCheck_, &QTimer::timeout, this, &X11IncrementalSender::dropIdle);
}

// Other programs' windows keep the events asked of them until this
// connection closes: Qt's may be gone already.
X11IncrementalSender::~X11IncrementalSender() = default;

bool X11IncrementalSender::start(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                                 std::uint8_t unitBits, SharedBytes bytes) {
    const auto same = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (same != transfers_.end()) {
        drop(same);
    }
    if (incr_ == XCB_NONE ||
        (transfers_.size() >= limits_.maxTransfers && !makeRoomFor(requestor))) {
        return false;
    }
    // Told of the requestor's deletions before the first one can happen. A
    // window already gone (a careless requestor that asked and left) would
    // hold its place until dropped as idle, and enough of them every other
    // requestor's: asked of the server, not of its program.
    const auto watched = std::find_if(transfers_.begin(), transfers_.end(),
                                      [&](const Transfer& t) { return t.requestor == requestor; });
    const std::optional<std::uint32_t> priorMask =
        watched != transfers_.end() ? watched->priorMask : watch(requestor);
    if (!priorMask) {
        return false;
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    xcb_discard_reply(c_, xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, requestor,
                                                      property, incr_, 32, 1, &size)
                              .sequence);
    transfers_.push_back(
        {requestor, property, type, unitBits, std::move(bytes), 0, Clock::now(), *priorMask});
    if (!idleCheck_.isActive()) {
        idleCheck_.start();
    }
    return true;
}

// The transfers are shared among the programs asking: when all are taken,
// one for a program running fewer than another gives up the transfer that
// other program has left longest without a step. A program may hold every
// transfer while no other asks, never against one that does.
bool X11IncrementalSender::makeRoomFor(xcb_window_t requestor) {
    std::unordered_map<std::uint32_t, std::size_t> running;
    for (const Transfer& transfer : transfers_) {
        ++running[clientOf(transfer.requestor)];
    }
    const auto busiest =
        std::max_element(running.begin(), running.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto asking = running.find(clientOf(requestor));
    const std::size_t asks = asking == running.end() ? 0 : asking->second;
    if (busiest == running.end() || busiest->second <= asks + 1) {
        return false;
    }
    const std::uint32_t client = busiest->first;
    auto stalest = transfers_.end();
    for (auto t = transfers_.begin(); t != transfers_.end(); ++t) {
        if (clientOf(t->requestor) == client &&
            (stalest == transfers_.end() || t->lastStep < stalest->lastStep)) {
            stalest = t;
        }
    }
    drop(stalest);
    return true;
}

std::uint32_t X11IncrementalSender::clientOf(xcb_window_t window) const {
    return window & ~clientMask_;
}

bool X11IncrementalSender::handle(const xcb_generic_event_t& event) {
    const auto kind = event.response_type & 0x7f;
    if (kind == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        const bool ours = std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
            return t.requestor == notify.window && t.property == notify.atom;
        });
        if (ours && notify.state == XCB_PROPERTY_DELETE) {
            jobs_.post([this, window = notify.window, property = notify.atom] {
                propertyDeleted(window, property);
            });
        }
        return ours;
    }
    if (kind == XCB_DESTROY_NOTIFY) {
        // Qt may know the window too: seen, never taken from it.
        windowGone(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
    }
    return false;
}

void X11IncrementalSender::propertyDeleted(xcb_window_t window, xcb_atom_t property) {
    const auto transfer = std::find_if(
        transfers_.begin(), transfers_.end(),
        [&](const Transfer& t) { return t.requestor == window && t.property == property; });
    // Deletions wait for their slice: by then the requestor's window may be
    // gone, the transfer idle-dropped or replaced by a new request.
    if (transfer == transfers_.end()) {
        return;
    }
    const bool last = transfer->sent == transfer->bytes.size();
    sendPiece(*transfer);
    if (last) {
        drop(transfer);  // the empty piece is out: the requestor has it all
    }
    xcb_flush(c_);
}

void X11IncrementalSender::sendPiece(Transfer& transfer) {
    const std::size_t size = std::min(pieceBytes_, transfer.bytes.size() - transfer.sent);
    const std::size_t unitBytes = transfer.unitBits / 8;
    xcb_discard_reply(
        c_, xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, transfer.requestor,
                                        transfer.property, transfer.type, transfer.unitBits,
                                        static_cast<std::uint32_t>(size / unitBytes),
                                        transfer.bytes.data() + transfer.sent)
                .sequence);
    transfer.sent += size;
    transfer.lastStep = Clock::now();
}

void X11IncrementalSender::windowGone(xcb_window_t window) {
    // Nothing is asked of a window that is gone: its watch went with it.
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return t.requestor == window; }),
                     transfers_.end());
    if (transfers_.empty()) {
        idleCheck_.stop();
    }
}

void X11IncrementalSender::drop(std::vector<Transfer>::iterator transfer) {
    const xcb_window_t window = transfer->requestor;
    const std::uint32_t priorMask = transfer->priorMask;
    transfers_.erase(transfer);
    const bool watched = std::any_of(transfers_.begin(), transfers_.end(),
                                     [&](const Transfer& t) { return t.requestor == window; });
    if (!watched) {
        unwatch(window, priorMask);
    }
    if (transfers_.empty()) {
        idleCheck_.stop();
    }
}

void X11IncrementalSender::dropIdle() {
    const auto now = Clock::now();
    for (auto transfer = transfers_.begin(); transfer != transfers_.end();) {
        if (now - transfer->lastStep < limits_.idle) {
            ++transfer;
            continue;
        }
        const auto at = transfer - transfers_.begin();
        drop(transfer);
        transfer = transfers_.begin() + at;
    }
    xcb_flush(c_);
}

std::optional<std::uint32_t> X11IncrementalSender::watch(xcb_window_t window) {
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    if (!attributes) {
        return std::nullopt;
    }
    const std::uint32_t mask = attributes->your_event_mask | kWatched;
    if (mask != attributes->your_event_mask) {
        // Gone since: an error nobody needs to hear of; dropped as idle.
        xcb_discard_reply(
            c_,
            xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask).sequence);
    }
    return attributes->your_event_mask;
}

// The events this connection asks of another program's window are its own:
// they change nothing for the program or for other clients.
void X11IncrementalSender::unwatch(xcb_window_t window, std::uint32_t priorMask) {
    if ((priorMask | kWatched) == priorMask) {
        return;
    }
    // A window already gone is an error nobody needs to hear of.
    xcb_discard_reply(
        c_,
        xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &priorMask).sequence);
}

}  // namespace quillark
