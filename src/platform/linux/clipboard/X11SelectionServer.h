#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/linux/clipboard/SlicedJobs.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"
#include "platform/linux/clipboard/X11IncrementalSender.h"

namespace quillark {

// Answers other programs' requests for the selections this program owns
// (CLIPBOARD and PRIMARY), on Qt's own connection and before Qt sees them.
//
// MULTIPLE is always answered here, whatever the selection holds: Qt 6.4
// copies a property that is not a whole number of atom pairs past the end of
// its buffer, so any local client could crash us. The answer comes from what
// the selection holds, in X11's forms. A pair for a format too large for one
// request is refused: such formats go in pieces, which a MULTIPLE answer
// does not carry here. So are the pairs past one request's worth of bytes.
//
// A clipboard put back after a paste is answered here whole. Qt adds forms
// of its own to what it offers (STRING and TEXT for any text, a Mozilla link
// for a URI list) and derives X11's text targets from one text, so through
// Qt alone a restore would not offer exactly what the previous owner
// offered, nor always the same bytes. The pasteboard's own writes are
// answered here too, with X11's text targets and the Mozilla link of a URI
// list added as Qt adds them, and so is every request for a target they do
// not offer (refused): Qt copies or converts a format for every request and
// answers every request it is handed at once. Formats larger than one
// request are sent here in pieces from their shared bytes.
//
// So is what a text field or text view of ours puts on a selection (Ctrl+C,
// or a mouse selection on PRIMARY), with the same bounds: its formats, read
// from Qt's data on the first request after the copy, are offered exactly,
// X11's text targets added as Qt adds them. A copy holding an image is left
// to Qt, which converts it to the forms image programs ask for.
//
// Requests answered here wait their turn and are answered a slice at a time:
// Qt hands over every event it has read in one go, and a flood of them must
// not hold the GUI thread for all of it. GUI thread only.
//
// The drag-and-drop selection is Qt's: while a drag of ours holds it, the
// drop target's requests for the dragged data are left to Qt, which answers
// them from the drag. While it is not ours, requests for it are refused in
// turn here like those for any other selection we do not hold.
class X11SelectionServer final : public QObject, private QAbstractNativeEventFilter {
  public:
    // `connection` is Qt's; requests are answered for while one of
    // `ownClient`'s windows owns the selection they name.
    X11SelectionServer(xcb_connection_t* connection, X11ClipboardReader::OwnClient ownClient,
                       QClipboard* clipboard);
    ~X11SelectionServer() override;
    X11SelectionServer(const X11SelectionServer&) = delete;
    X11SelectionServer& operator=(const X11SelectionServer&) = delete;

    // What the pasteboard handed Qt as `handed` for the selection of `mode`,
    // offered until Qt holds something else there. `whole`: exactly these
    // formats (X11 names), each with its own type, unit and bytes; else Qt's
    // formats for these entries, X11's text targets and a link added.
    void offer(QClipboard::Mode mode, const QMimeData* handed,
               const std::vector<PasteboardEntry>& entries, bool whole);

    // The largest format answered in one piece; larger ones go in pieces of
    // this size.
    static constexpr std::size_t maxDirectBytes = 256 * 1024;
    // The most (target, property) pairs one MULTIPLE request is answered for.
    static constexpr std::size_t maxMultiplePairs = 1024;
    // The most requests waiting for their turn.
    static constexpr std::size_t maxWaiting = 4096;

  private:
    struct Format {
        xcb_atom_t target = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        std::uint8_t unitBits = 8;
        SharedBytes bytes;
    };
    // What one selection of ours offers, and whether it is answered here
    // whole. Never changed once made: a request waiting for its turn keeps
    // the one it was made against.
    struct Offered {
        std::vector<Format> formats;
        bool whole = false;
        const Format* find(xcb_atom_t target) const;
    };
    // The offer of one selection and the contents Qt holds for it; the
    // offer is gone once Qt holds others (nothing known: all refused).
    // Contents Qt was given by a widget are offered once first asked for.
    struct Offer {
        std::shared_ptr<const Offered> offered;
        QPointer<const QMimeData> handed;
        bool readOnRequest = false;
    };
    struct AtomPairs {
        xcb_atom_t type = XCB_NONE;
        std::vector<xcb_atom_t> atoms;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void changed(QClipboard::Mode mode);
    // What `handed`, put on a selection by a widget of ours, offers.
    std::shared_ptr<const Offered> offerOf(const QMimeData& handed);
    Offer* offerFor(xcb_atom_t selection);
    // Whether Qt holds `selection` for this program.
    bool holds(xcb_atom_t selection) const;
    // Whether Qt holds the drag-and-drop selection; known from the owner
    // changes the server reports, without them taken to be.
    bool holdsDrag() const;
    // Whether a request for `target` of `selection` is answered here rather
    // than by Qt.
    bool answersHere(xcb_atom_t target, xcb_atom_t selection, const Offered* offered) const;
    // Notes when a selection became ours, for TIMESTAMP.
    void ownerChanged(const xcb_xfixes_selection_notify_event_t& notify);
    // Answered in turn, a slice at a time; at once refused when too many wait.
    void queue(const xcb_selection_request_event_t& request,
               std::shared_ptr<const Offered> offered);
    void answer(const xcb_selection_request_event_t& request, const Offered* offered);
    void answerMultiple(const xcb_selection_request_event_t& request, const Offered* offered);
    // Puts `target` into the requestor's `property`; false when it is refused.
    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const Offered* offered);
    bool sendInPieces(xcb_window_t requestor, xcb_atom_t property, const Format& format);
    void sendTargets(xcb_window_t requestor, xcb_atom_t property, const Offered& offered);
    std::optional<AtomPairs> readPairs(xcb_window_t requestor, xcb_atom_t property);
    std::vector<Format> formatsOf(const std::vector<PasteboardEntry>& entries);
    std::vector<xcb_atom_t> intern(const std::vector<std::string>& names);

    xcb_connection_t* c_;
    X11ClipboardReader::OwnClient ownClient_;
    QClipboard* clipboard_;
    SlicedJobs jobs_;
    X11IncrementalSender sender_;
    xcb_atom_t clipboardAtom_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t multiple_ = XCB_NONE;
    xcb_atom_t timestamp_ = XCB_NONE;
    xcb_atom_t dragAtom_ = XCB_NONE;
    // Meta targets offered beside the formats.
    std::vector<xcb_atom_t> meta_;
    // The event that tells of a selection's new owner (none without XFixes),
    // and since when each selection has been ours, by the server's clock.
    std::uint8_t ownerEvent_ = 0;
    std::unordered_map<xcb_atom_t, xcb_timestamp_t> ownedSince_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    Offer clipboardOffer_;
    Offer primaryOffer_;
};

}  // namespace quillark
