#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <xcb/xcb.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"
#include "platform/linux/X11ClipboardReader.h"

namespace quillark {

// Answers other programs' requests for a clipboard put back after a paste,
// on Qt's own connection and before Qt sees them. Qt adds forms of its own
// to what it offers (STRING and TEXT for any text, a Mozilla link for a URI
// list) and derives X11's text targets from one text, so through Qt alone a
// restore would not offer exactly what the previous owner offered, nor
// always the same bytes. A format larger than one request is left to Qt,
// which sends it in pieces; so are MULTIPLE and TIMESTAMP. GUI thread only.
class X11SnapshotServer final : private QAbstractNativeEventFilter {
  public:
    // `connection` is Qt's; the clipboard is answered for while one of
    // `ownClient`'s windows owns it.
    X11SnapshotServer(xcb_connection_t* connection, X11ClipboardReader::OwnClient ownClient);
    ~X11SnapshotServer() override;
    X11SnapshotServer(const X11SnapshotServer&) = delete;
    X11SnapshotServer& operator=(const X11SnapshotServer&) = delete;

    // Offers exactly these formats (X11 names) with their bytes from now on.
    void serve(const std::vector<PasteboardEntry>& entries);
    // Leaves every request to Qt again (its contents are not a restore).
    void stop();

    // The largest format answered in one piece.
    static constexpr std::size_t maxDirectBytes = 256 * 1024;

  private:
    struct Format {
        xcb_atom_t target;
        std::string bytes;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // False when Qt is to answer.
    bool answer(const xcb_selection_request_event_t& request);
    std::vector<xcb_atom_t> intern(const std::vector<std::string>& names);

    xcb_connection_t* c_;
    X11ClipboardReader::OwnClient ownClient_;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t text_ = XCB_NONE;
    // Targets Qt answers itself, always.
    std::vector<xcb_atom_t> qtOwn_;
    std::vector<Format> formats_;
    bool serving_ = false;
};

}  // namespace quillark
