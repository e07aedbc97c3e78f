#include "platform/linux/clipboard/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QSysInfo>
#include <QThreadPool>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/linux/clipboard/SharedMimeData.h"
#include "platform/linux/clipboard/X11WriteFormats.h"

namespace quillark {
namespace {

xcb_connection_t* guiConnection() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

// Qt owns the clipboard through a window of its own connection: every window
// in that connection's range of ids is ours.
X11ClipboardReader::OwnClient ownClient(xcb_connection_t* c) {
    if (c == nullptr) {
        return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    return {setup->resource_id_base, setup->resource_id_mask};
}

bool hasXFixes(xcb_connection_t* c) {
    if (c == nullptr) {
        return false;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    return extension != nullptr && extension->present != 0;
}

}  // namespace

QtPasteboard::QtPasteboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent),
      clipboard_(clipboard),
      hostName_(QSysInfo::machineHostName()),
      contents_(std::make_shared<const X11ClipboardContents>()) {
    xcb_connection_t* gui = guiConnection();
    announces_ = hasXFixes(gui);
    // Results are handed to the GUI thread; with this object gone, the
    // queued ones are dropped (the reader is joined first, in the destructor).
    // What grows with a copy (its file lists) is made of it here, on the
    // reader's thread.
    reader_ = std::make_unique<X11ClipboardReader>(
        [this](X11ClipboardReader::Result result) {
            using Kind = X11ClipboardReader::Result::Kind;
            Received read;
            if (result.kind == Kind::initial || result.kind == Kind::changed) {
                read.contents = std::make_shared<const X11ClipboardContents>(result, hostName_);
            } else if (result.kind == Kind::snapshot) {
                read.latin1Text = X11WriteFormats::latin1TextOf(result.entries);
            }
            read.result = std::move(result);
            QMetaObject::invokeMethod(
                this, [this, read = std::move(read)]() mutable { received(std::move(read)); },
                Qt::QueuedConnection);
        },
        [this](std::string error) {
            QMetaObject::invokeMethod(
                this, [this, error] { readerFailed(error); }, Qt::QueuedConnection);
        },
        X11ClipboardReader::Limits{}, ownClient(gui));
    tally_ = std::make_shared<X11ClipboardTally>(*reader_);
    if (clipboard_->supportsSelection()) {
        selectionReader_ =
            std::make_unique<X11SelectionTextReader>("PRIMARY", X11SelectionTextReader::Limits{});
    }
    if (gui != nullptr) {
        server_ = std::make_unique<X11SelectionServer>(gui, ownClient(gui), clipboard_);
    }
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) {
            copiedHere();
        }
    });
}

QtPasteboard::~QtPasteboard() {
    // Their threads hand results to this object: joined while it still is one.
    selectionReader_.reset();
    tally_->detach();
    reader_.reset();
}

std::int64_t QtPasteboard::ownerChangeCount() const {
    return static_cast<std::int64_t>(reader_->ownerChanges());
}

bool QtPasteboard::notifyChanges(std::function<void()> handler) {
    if (!announces_) {
        return false;
    }
    changeHandler_ = std::move(handler);
    return true;
}

void QtPasteboard::readerFailed(const std::string& error) {
    if (logger_) {
        logger_->error("The clipboard can't be read: %{public}s", {error});
    }
    readerFailed_ = true;
    snapshotAsked_ = false;
    prepared_.reset();
    const auto waiters = std::exchange(snapshotWaiters_, {});
    for (const auto& done : waiters) {
        done(ownSnapshot());
    }
}

void QtPasteboard::received(Received read) {
    using Kind = X11ClipboardReader::Result::Kind;
    X11ClipboardReader::Result& result = read.result;
    if (readerFailed_ && result.kind != Kind::snapshot) {
        readerFailed_ = false;
        if (logger_) {
            logger_->info("The clipboard is read again");
        }
    }
    if (result.kind == Kind::snapshot) {
        snapshotTaken(std::move(read));
        return;
    }
    if (result.ownWrites != ownWrites_) {
        return;  // seen before a write of ours, which replaced it
    }
    if (result.kind == Kind::missed) {
        missed(result.dropped);
        return;
    }
    if (result.kind != Kind::emptied) {
        endMissedRun();
    }
    if (!result.dropped.empty() && logger_) {
        logger_->info("Clipboard change not read: %{public}s", {result.dropped});
    } else if (!result.cutShort.empty() && logger_) {
        logger_->info("Clipboard formats not read: %{public}s", {result.cutShort});
    }
    if (result.kind == Kind::emptied) {
        // The owner exited or gave the selection up. Not a copy, but what it
        // offered is withdrawn (a password manager clearing its secret): no
        // snapshot may bring it back.
        contents_ = std::make_shared<const X11ClipboardContents>();
        owner_.reset();
        latin1Text_.reset();
        if (readingAhead_) {
            prepared_.reset();
            askSnapshot();
        }
        return;
    }
    // An owner that can't be named still tells which windows are its own.
    owner_ = result.program.known() || result.program.client
                 ? std::optional(std::move(result.program))
                 : std::nullopt;
    contents_ = std::move(read.contents);
    latin1Text_.reset();  // of an older copy
    if (readingAhead_) {
        prepared_.reset();
        askSnapshot();
    }
    auto handled = contents_;
    if (result.kind == Kind::changed) {
        ++changeCount_;
        changeReadTime_ = std::max(std::chrono::steady_clock::now() - result.seenAt,
                                   std::chrono::steady_clock::duration::zero());
        if (changeHandler_) {
            // A copy of the handler: it may replace itself while it runs.
            const auto handler = changeHandler_;
            handler();
        }
    }
    // The large formats stay only with whoever took them to handle the
    // change (the capture, until its clip is stored). Unless the handler
    // wrote something of its own meanwhile.
    if (contents_ == handled) {
        contents_ =
            std::make_shared<const X11ClipboardContents>(handled->withoutLarge(kKeptAfterHandling));
    }
    // Whoever lets go of a copy last frees it, which takes a while for a
    // large one: never the GUI thread.
    QThreadPool::globalInstance()->start([handled = std::move(handled)] {});
}

void QtPasteboard::missed(const std::string& why) {
    if (missedInARow_++ == 0 && logger_) {
        logger_->info("Clipboard change not read: %{public}s", {why});
    }
}

void QtPasteboard::endMissedRun() {
    if (missedInARow_ > 1 && logger_) {
        logger_->info("%lld more clipboard changes not read: they came and went too fast",
                      {missedInARow_ - 1});
    }
    missedInARow_ = 0;
}

// Ctrl+C in a text field of this program is a copy like any other, known at
// once; only the writes of the pasteboard itself are not. Another program's
// contents are never read here: Qt would wait for that program.
void QtPasteboard::copiedHere() {
    if (!clipboard_->ownsClipboard()) {
        return;
    }
    const QMimeData* copied = clipboard_->mimeData(QClipboard::Clipboard);
    if (copied == nullptr || qobject_cast<const SharedMimeData*>(copied) != nullptr ||
        copied->inherits("QInternalMimeData")) {
        return;
    }
    std::vector<PasteboardEntry> entries;
    for (const QString& format : copied->formats()) {
        entries.push_back({format.toStdString(), copied->data(format).toStdString()});
    }
    beginOwnChange();
    hold(std::move(entries));
    if (changeHandler_) {
        const auto handler = changeHandler_;
        handler();
    }
}

void QtPasteboard::beginOwnChange() {
    ++changeCount_;
    changeReadTime_ = {};  // known the moment it is made
    ownWrites_ = reader_->beginOwnWrite();
    tally_->ownWrite();
}

std::int64_t QtPasteboard::publish(std::vector<PasteboardEntry> entries,
                                   const std::vector<PasteboardEntry>* served) {
    beginOwnChange();
    if (entries.empty()) {
        clipboard_->clear(QClipboard::Clipboard);
    } else {
        // The clipboard owns it; its formats share their bytes with contents_.
        auto* handed = new SharedMimeData(entries);
        clipboard_->setMimeData(handed, QClipboard::Clipboard);
        if (server_) {
            server_->offer(QClipboard::Clipboard, handed, served ? *served : entries, served);
        }
    }
    hold(std::move(entries));
    return changeCount_;
}

void QtPasteboard::hold(std::vector<PasteboardEntry> entries) {
    std::vector<std::string> targets;
    for (const auto& entry : entries) {
        targets.push_back(entry.type);
    }
    contents_ = std::make_shared<const X11ClipboardContents>(std::move(targets), std::move(entries),
                                                             hostName_);
    if (readingAhead_) {
        prepared_.reset();
        askSnapshot();
    }
    owner_.reset();
}

std::int64_t QtPasteboard::write(const std::vector<PasteboardItem>& items) {
    return publish(X11WriteFormats::forItems(items));
}

}  // namespace quillark
