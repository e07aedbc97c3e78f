#pragma once

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/X11ProgramLookup.h"
#include "platform/linux/XcbReply.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"

namespace quillark {

// The connection and the state of the read in progress. Lives on the
// reader's thread only.
class X11ClipboardReader::Session {
  public:
    using Clock = std::chrono::steady_clock;

    Session(X11ClipboardReader& owner, xcb_connection_t* connection)
        : owner_(owner), c_(connection) {}
    ~Session() {
        endRead();
        xcb_disconnect(c_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Atoms, the XFixes subscription and the first read. False when the
    // server lacks what is needed.
    bool start(std::string& error);
    // Runs until the reader stops or the connection breaks.
    void loop();
    // Whether the connection broke.
    bool broken() const { return xcb_connection_has_error(c_) != 0; }
    // After the connection broke: ends the read in progress with what it
    // had, and answers a snapshot asked for.
    void abandon();
    // Answers a snapshot asked for while there is no connection: nothing.
    static void answerWithoutConnection(X11ClipboardReader& owner);

  private:
    enum class Phase { targets, data };

    // How often a snapshot starts again when a newer owner takes the
    // clipboard while it is read.
    static constexpr int kSnapshotTries = 3;

    // A change of owner, as XFixes told of it.
    struct Change {
        Result::Kind kind = Result::Kind::changed;
        xcb_window_t owner = XCB_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        std::uint64_t ownWrites = 0;
        std::uint64_t ownerChange = 0;
        ProgramTraits program;
        // When the reader learned of it.
        Clock::time_point seenAt;
    };

    // A format to read and, for a change, the other forms of it that may
    // stand in when it cannot be had, in order of preference.
    struct Planned {
        std::string target;
        std::vector<std::string> alternatives;
    };

    struct Read {
        Result result;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        xcb_window_t requestor = XCB_NONE;
        Phase phase = Phase::targets;
        // The current answer comes in pieces (INCR).
        bool pieces = false;
        std::vector<Planned> queue;  // formats still to read
        std::string current;
        std::vector<std::string> alternatives;  // of the current one
        std::string incoming;
        // What the owner said the current format's bytes are, and their unit.
        xcb_atom_t type = XCB_NONE;
        std::uint8_t unitBits = 8;
        std::size_t kept = 0;
        // The formats left out, grouped by why.
        std::vector<std::pair<std::string, std::vector<std::string>>> cuts;
        bool snapshot = false;
        // Given up for a newer owner (or a write of ours).
        bool superseded = false;
        // The owner went away while it was read.
        bool ownerLeft = false;
        Clock::time_point changeDeadline;
        Clock::time_point requestDeadline;
        // The atoms of the owner's formats and reply types.
        std::unordered_map<std::string, xcb_atom_t> atoms;
    };

    // The atom of `name`, asked of the server once per read (or, before any
    // read, once for all).
    xcb_atom_t atom(const std::string& name);
    std::string atomName(xcb_atom_t atom);
    // Where atoms found now are kept.
    std::unordered_map<std::string, xcb_atom_t>& atomCache() {
        return read_ ? read_->atoms : atoms_;
    }
    void selectionChanged(const xcb_xfixes_selection_notify_event_t& notify);
    void queue(Change change);
    // Ends the read in progress, replaced by a newer owner.
    void giveUp();
    void begin(Change change);
    void missed(const Change& change, const char* why);
    void ownerGone();
    void request(const std::string& target);
    void selectionNotify(const xcb_selection_notify_event_t& event);
    void propertyNotify(const xcb_property_notify_event_t& event);
    // The whole answer for the list of formats or a format, or nothing
    // when it was gone.
    void gotWhole(std::optional<std::string> bytes);
    void gotTargets(const std::string& bytes);
    std::vector<std::string> targetNames(const std::string& bytes);
    void planCapture();
    void planSnapshot();
    void gotFormat(std::string bytes);
    // The current format can't be had: its next alternative is read in its
    // place, or it is noted as left out for `why`.
    void notHad(const std::string& why);
    void nextFormat();
    void tooLarge();
    void checkTimes();
    // Ends the snapshot in progress with what it read (or answers one that
    // waits with nothing), noting the rest as left out for `why`.
    void hurrySnapshot(const std::string& why);
    // Notes every format not read of the read in progress as left out.
    void cutRest(const std::string& why);
    void finish();
    void endRead();
    void maybeSnapshot();
    void beginSnapshot();
    // Notes a format left out, and why.
    void cut(const std::string& target, const std::string& why);
    std::string describeCuts() const;
    // The most the format asked for may hold.
    std::size_t formatLimit() const;
    void handle(xcb_generic_event_t& event);
    // Handles events read together, in order; false when there were none.
    bool handleAll(std::vector<XcbReply<xcb_generic_event_t>> events);
    // The events read, those the server sent since too when `unread`.
    std::vector<XcbReply<xcb_generic_event_t>> takeEvents(bool unread);
    void settle();
    // The property's whole value, or nothing when it is gone, changed while
    // it was taken or larger than `limit` (then `tooLarge` is set). A
    // `piece` of an incremental transfer that grew while it was taken is
    // taken with what it grew by.
    std::optional<std::string> takeProperty(std::size_t limit, bool piece, bool& tooLarge,
                                            xcb_atom_t& type, std::uint8_t& unitBits);

    X11ClipboardReader& owner_;
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t listener_ = XCB_NONE;
    std::uint8_t xfixesEvent_ = 0;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targetsAtom_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    // The atoms of the names this reader asks for itself; those of an
    // owner's formats are kept with its read, and go with it.
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    // Asked at once when a change is told of: the owner may be gone by the
    // time its formats are read.
    std::optional<X11ProgramLookup> programs_;
    std::optional<Read> read_;
    // The change that replaced the read in progress, begun once that read
    // has handed over what it had.
    std::optional<Change> next_;
    // The window holding the clipboard as last told of, this program's own
    // included; none once it was given up.
    xcb_window_t holder_ = XCB_NONE;
    // The latest outside owner told of, and when it took the clipboard.
    xcb_window_t lastOwner_ = XCB_NONE;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    // Changes of owner read with the event being handled, after it.
    std::size_t changesAhead_ = 0;
    // A snapshot cut short by a newer owner, to be taken again.
    bool snapshotAgain_ = false;
    // The connection broke: nothing more is asked.
    bool abandoned_ = false;
    int snapshotTries_ = 0;
};

}  // namespace quillark
