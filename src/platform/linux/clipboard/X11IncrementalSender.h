#pragma once

#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/SharedBytes.h"
#include "platform/linux/clipboard/SlicedJobs.h"

namespace quillark {

// Sends selection data too large for one request in pieces (X11's INCR
// protocol): the requestor is told the size, and each time it deletes the
// property it read, the next piece is put there, until an empty one ends
// it. Every step is started by the requestor's own event and taken in turn
// with the other answers, so no transfer holds the GUI thread for longer
// than one piece takes.
//
// A piece is written straight from the shared buffer; nothing copies the
// whole format. A transfer the requestor stops taking is dropped after a
// while, at once when its window goes; no more than a bounded number run at
// a time, shared among the programs asking, so that no one program can
// hold them all against another. A requestor may name any window, also one this connection
// watches for reasons of its own (the root window): its events are given
// back as they were. GUI thread only.
class X11IncrementalSender final : public QObject {
  public:
    struct Limits {
        std::size_t maxTransfers = 32;
        // How long a requestor may leave a piece unread.
        std::chrono::milliseconds idle{5000};
        std::size_t pieceBytes = 256 * 1024;
    };

    // `connection` is the one the requests came on (Qt's); pieces are sent
    // as `jobs`, which flush the connection.
    X11IncrementalSender(xcb_connection_t* connection, SlicedJobs& jobs, Limits limits);
    ~X11IncrementalSender() override;
    X11IncrementalSender(const X11IncrementalSender&) = delete;
    X11IncrementalSender& operator=(const X11IncrementalSender&) = delete;

    // Starts sending `bytes` (units of `unitBits`) typed `type` to the
    // requestor's `property`, whose SelectionNotify is the caller's to send
    // once this returns true. False when too many transfers run already.
    // A transfer to the same window and property replaces the one before.
    bool start(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t unitBits,
               SharedBytes bytes);

    // True when `event` was a step of a transfer of ours, which it drove.
    bool handle(const xcb_generic_event_t& event);

    std::size_t running() const { return transfers_.size(); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Transfer {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        std::uint8_t unitBits = 8;
        SharedBytes bytes;
        std::size_t sent = 0;
        Clock::time_point lastStep;
        // What this connection asked of the window's events before.
        std::uint32_t priorMask = 0;
    };

    void propertyDeleted(xcb_window_t window, xcb_atom_t property);
    void windowGone(xcb_window_t window);
    void sendPiece(Transfer& transfer);
    void drop(std::vector<Transfer>::iterator transfer);
    void dropIdle();
    // Drops a transfer of the program running the most, when that is more
    // than `requestor`'s would then run; false when there is none to drop.
    bool makeRoomFor(xcb_window_t requestor);
    // The X client a window belongs to, by its range of resource ids.
    std::uint32_t clientOf(xcb_window_t window) const;
    // Starts watching a requestor's window on top of what this connection
    // already asks of it, which it gives back; nothing when it is gone.
    std::optional<std::uint32_t> watch(xcb_window_t window);
    void unwatch(xcb_window_t window, std::uint32_t priorMask);

    xcb_connection_t* c_;
    SlicedJobs& jobs_;
    Limits limits_;
    xcb_atom_t incr_ = XCB_NONE;
    std::size_t pieceBytes_;
    std::uint32_t clientMask_;
    std::vector<Transfer> transfers_;
    QTimer idleCheck_;
};

}  // namespace quillark
