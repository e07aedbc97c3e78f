// clipboard/: the X11 clipboard. Other programs' copies read off the GUI thread, ours served,
// what a paste replaced put back. QtPasteboard is what the rest of the program sees of it.

#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/linux/clipboard/X11ClipboardContents.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"
#include "platform/linux/clipboard/X11ClipboardTally.h"
#include "platform/linux/clipboard/X11SelectionServer.h"
#include "platform/linux/clipboard/X11SelectionTextReader.h"

class QClipboard;

namespace quillark {

// The CLIPBOARD selection of X11; PRIMARY only where a paste into a terminal
// writes it, and puts back what it held after. Writing, and serving what
// this program owns, go through QClipboard; reading goes through an
// X11ClipboardReader on a thread of its own, so that no other program can
// stall the GUI thread.
//
// X11 keeps no copy of what is copied: the owner serves it on request and
// takes it along when it exits. So every outside change is read (the formats
// the capture needs) the moment it happens, and all reads answer from that
// copy, which arrives on the GUI thread a moment after the change; the
// change handler is told of it then. A clipboard emptied because its owner
// went away is not a change, but it reads as empty from then on. Ctrl+C in a
// text field of this program is a change like another program's, known at
// once; only what this pasteboard writes itself is not. A snapshot
// asks the reader for every format the owner offers, under X11's own names;
// a restore offers them all again. Must live on the GUI thread.
//
// A snapshot is read ahead while a window that pastes is open, so that a
// paste never waits for another program; where a format of it can't be had
// in time, the bytes of the same copy read for capture stand in.
class QtPasteboard final : public QObject, public Pasteboard {
  public:
    // Returns at once: what the clipboard holds arrives from the reader.
    explicit QtPasteboard(QClipboard* clipboard, QObject* parent = nullptr);
    ~QtPasteboard() override;

    // Where changes that could not be read are reported.
    void setLogger(Logger logger) { logger_ = logger; }

    std::int64_t changeCount() const override { return changeCount_; }
    std::int64_t ownerChangeCount() const override;
    std::function<bool()> unchangedCheck() override { return tally_->unchangedCheck(); }
    bool notifyChanges(std::function<void()> handler) override;
    std::shared_ptr<const PasteboardContents> contents() const override {
        return contents_->view();
    }
    std::chrono::nanoseconds changeReadTime() const override { return changeReadTime_; }
    std::optional<ProgramTraits> owner() const override { return owner_; }
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    void writeTextSelection(const std::string& text) override;
    void snapshotTextSelection(std::function<void(TextSelectionSnapshot)> done) override;
    void restoreTextSelection(const TextSelectionSnapshot& saved) override;
    void snapshot(std::function<void(PasteboardSnapshot)> done) override;
    void readAhead(bool on) override;
    std::int64_t restore(const PasteboardSnapshot& snapshot) override;

  private:
    // What the reader read (and, for a change, made of it on its thread).
    struct Received {
        X11ClipboardReader::Result result;
        std::shared_ptr<const X11ClipboardContents> contents;
        // Of a snapshot, the text Qt is to be given when it is put back.
        std::optional<Latin1Text> latin1Text;
    };

    void received(Received received);
    // A change nothing could be read of: the first of a run is logged, the
    // rest counted until a change is read again.
    void missed(const std::string& why);
    void endMissedRun();
    void snapshotTaken(Received read);
    void askSnapshot();
    // Ends the snapshot being read now, or once a paste has waited for it
    // as long as it may.
    void hurrySnapshot(bool now);
    void logCuts(const std::string& cutShort);
    void readerFailed(const std::string& error);
    PasteboardSnapshot ownSnapshot() const;
    // Puts `text` on PRIMARY; what Qt now holds there.
    QMimeData* offerTextSelection(const std::string& text);
    // Puts `entries` on the clipboard through Qt; `served`: formats a restore
    // offers exactly, answered by the selection server.
    std::int64_t publish(std::vector<PasteboardEntry> entries,
                         const std::vector<PasteboardEntry>* served = nullptr);
    void copiedHere();
    // A change of this program's own: counted, and what the reader sees
    // before it is out of date.
    void beginOwnChange();
    // What this program now holds on the clipboard.
    void hold(std::vector<PasteboardEntry> entries);

    QClipboard* clipboard_;
    QString hostName_;
    std::optional<Logger> logger_;
    // As last read or written; never null. Of another program's copy, the
    // formats over this size are let go once its change has been handled:
    // whoever handled it holds them as long as it needs them.
    static constexpr std::size_t kKeptAfterHandling = 1'000'000;
    std::shared_ptr<const X11ClipboardContents> contents_;
    // The program behind what was last read; nothing once this program wrote.
    std::optional<ProgramTraits> owner_;
    std::int64_t changeCount_ = 0;
    // Of the last change read: from the moment its owner took the clipboard
    // until it was handed to the GUI thread here.
    std::chrono::nanoseconds changeReadTime_{0};
    // Changes missed since the last one read.
    std::int64_t missedInARow_ = 0;
    std::uint64_t ownWrites_ = 0;
    // Whether the server tells of changes of owner (XFixes).
    bool announces_ = false;
    std::function<void()> changeHandler_;
    // Those waiting for the snapshot the reader is taking.
    std::vector<std::function<void(PasteboardSnapshot)>> snapshotWaiters_;
    // A snapshot was asked of the reader and has not come yet.
    bool snapshotAsked_ = false;
    // A snapshot that came for the waiters but was of an older copy: taken
    // again once, then handed over as it is.
    bool askedAgain_ = false;
    // Reading ahead, and the latest snapshot read ahead with the counts it
    // was read at (stale once either moved on).
    struct Prepared {
        PasteboardSnapshot snapshot;
        std::string cutShort;
        std::uint64_t ownerChange = 0;
        std::uint64_t ownWrites = 0;
    };
    bool readingAhead_ = false;
    std::optional<Prepared> prepared_;
    // The text of the latest snapshot in both its forms, for Qt when the
    // snapshot is put back (a restore must not convert a large text).
    std::optional<Latin1Text> latin1Text_;
    // The reader gave up: snapshots hold what was last read or written.
    bool readerFailed_ = false;
    std::unique_ptr<X11ClipboardReader> reader_;
    // Shared with the checks handed out, which other threads make.
    std::shared_ptr<X11ClipboardTally> tally_;
    // Reads PRIMARY before a paste writes it (none where Qt has no selection).
    std::unique_ptr<X11SelectionTextReader> selectionReader_;
    // What writeTextSelection put on PRIMARY, while it is there.
    QPointer<QMimeData> textSelectionWritten_;
    // Answers other programs' requests for what this program holds on a
    // selection, bounded (none without an X11 connection).
    std::unique_ptr<X11SelectionServer> server_;
};

}  // namespace quillark
