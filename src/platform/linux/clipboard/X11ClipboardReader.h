#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Pasteboard.h"

namespace quillark {

// Reads the CLIPBOARD selection of X11 on a thread of its own, over a
// connection of its own, so that an owner that never answers, answers
// slowly or offers a flood of bytes cannot stall the GUI thread.
//
// XFixes tells it of every change of owner; it then asks for the list of
// formats and reads the formats in `wanted`, one after the other, right away
// (an owner that exits takes its data along). Each request has a time limit
// and so has the whole change. A newer change ends the read before it at
// once, with what had come of it: X11 sends every request to the newest
// owner, and an older owner that answers late, or never, must not hold up
// the newer copy. A read ends early when its owner goes away too. A change
// replaced or left by its owner before anything of it came is told as
// missed, so that owners taking and dropping the clipboard in a loop make no
// flood of changes.
// Bytes are counted as they arrive, incremental transfers included, and a
// format past its limit is dropped at once.
//
// Asked to, it also reads everything the current owner offers, every format
// under its own name and with its bytes as they came, within the same limits:
// text and small formats first, so that the limits cut large ones.
//
// When its connection breaks it says so and connects again; what it was
// reading ends with what had arrived.
class X11ClipboardReader {
  public:
    struct Limits {
        // Owners busy with something else (an image program saving a large
        // picture) may take seconds to answer; the reads are off the GUI thread.
        std::chrono::milliseconds perRequest{4000};
        std::chrono::milliseconds perChange{12000};
        // The most one format may hold (the largest thing ever recorded).
        std::size_t maxFormatBytes = 50'000'000;
        // Once this much is kept, no further format is read for the change.
        std::size_t maxChangeBytes = 120'000'000;
    };

    // The X client of this program's own writes, by the range of resource
    // ids the server gave it: a window of that range taking the clipboard is
    // a write of ours, whose contents are known, and is neither read nor
    // counted as a change of owner.
    struct OwnClient {
        std::uint32_t base = 0;
        std::uint32_t mask = 0;
        bool owns(std::uint32_t window) const { return mask != 0 && (window & ~mask) == base; }
    };

    struct Result {
        enum class Kind {
            initial,   // what the clipboard held when the reader started
            changed,   // a new owner, read as far as the limits allowed
            emptied,   // no owner any more
            missed,    // a new owner replaced or gone before anything of it was read
            snapshot,  // every format of the current owner, as readEverything asked
        };
        Kind kind = Kind::changed;
        // Every format offered, in the owner's order, meta targets left out.
        std::vector<std::string> targets;
        // The formats read, under their MIME names (a snapshot: the owner's
        // names), in the owner's order.
        std::vector<PasteboardEntry> entries;
        // The target each entry was read as.
        std::vector<std::string> readAs;
        // A change whose text was read as STRING: that text as the owner sent
        // it (Latin-1); its entry holds it in UTF-8.
        SharedBytes stringAsSent;
        // Why nothing of the change is kept, when a text format was too large,
        // the owner did not list its formats in time or a change was missed;
        // empty otherwise.
        std::string dropped;
        // A snapshot only: this program's own write holds the clipboard, so
        // its contents are known and nothing was read.
        bool ours = false;
        // The formats wanted (a snapshot: offered) but not read, and why;
        // empty when every one was read.
        std::string cutShort;
        // The owner's window, the count of own writes begun when the change
        // was seen (see beginOwnWrite), and of changes of owner then (see
        // ownerChanges): a snapshot and a change with the same count read
        // the same copy.
        std::uint32_t owner = 0;
        std::uint64_t ownWrites = 0;
        std::uint64_t ownerChange = 0;
        // The program behind the owner's window, as far as it could be found
        // when the change was seen (a change only).
        ProgramTraits program;
        // When the reader learned of the change (of a change: when the new
        // owner took the clipboard), before anything of it was asked for.
        std::chrono::steady_clock::time_point seenAt;
    };

    using Handler = std::function<void(Result)>;

    // The formats to read: alternatives in order of preference per group, the
    // first one offered of each group read; when it is refused, not sent in
    // time or (text) not valid UTF-8, the next one offered. X11's own text
    // targets are read as UTF-8 text.
    static const std::vector<std::vector<std::string>>& wanted();

    // Starts the thread and returns at once. `onResult` runs on the reader's
    // thread, once per change, in order; `onError` there too, when no
    // connection can be made, when it breaks (the reader then connects again
    // and reads the clipboard as it is then, as kind initial) or when the
    // server lacks XFixes (the reader then does nothing more).
    X11ClipboardReader(Handler onResult, std::function<void(std::string)> onError, Limits limits,
                       OwnClient ownClient);
    // Ends the current read and joins the thread.
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // To be called before each write of this program: a result whose
    // `ownWrites` is lower was seen before that write and is out of date.
    std::uint64_t beginOwnWrite() { return ++ownWrites_; }
    // Grows the moment another program takes the clipboard, before anything
    // of it is read, and the moment another program's copy is withdrawn
    // (its owner gave it up or exited). Any thread.
    std::uint64_t ownerChanges() const { return ownerChanges_.load(); }
    // Asks for one result of kind snapshot: every format the clipboard's
    // owner offers, once the changes seen before have been read. A change of
    // owner while it is read starts it again on the newer owner (a few times
    // at most). Any thread.
    void readEverything();
    // Ends the snapshot being read or asked for at once with what it has
    // read so far (every format not yet read is cut short). Any thread.
    void finishSnapshotNow();

  private:
    class Session;

    void run();
    void wake();
    // Waits `delay` or until stopped; false when stopped.
    bool pause(std::chrono::milliseconds delay);

    Handler onResult_;
    std::function<void(std::string)> onError_;
    Limits limits_;
    OwnClient ownClient_;
    std::atomic<std::uint64_t> ownWrites_{0};
    std::atomic<std::uint64_t> ownerChanges_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> snapshotWanted_{false};
    std::atomic<bool> snapshotHurried_{false};
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace quillark
