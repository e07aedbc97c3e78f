#include <QClipboard>
#include <QMimeData>

#include <utility>

#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/clipboard/SharedMimeData.h"
#include "platform/linux/clipboard/X11WriteFormats.h"

// The PRIMARY selection, which terminals paste with Shift+Insert: written
// for such a paste, and given back after it as the clipboard is.
namespace quillark {

void QtPasteboard::writeTextSelection(const std::string& text) {
    if (clipboard_->supportsSelection()) {
        textSelectionWritten_ = offerTextSelection(text);
    }
}

QMimeData* QtPasteboard::offerTextSelection(const std::string& text) {
    // In the forms a clipboard write offers text.
    const std::vector<PasteboardEntry> entries =
        X11WriteFormats::forItems({PasteboardItem{{{std::string(PasteboardType::string), text}}}});
    auto* handed = new SharedMimeData(entries);
    clipboard_->setMimeData(handed, QClipboard::Selection);  // the clipboard owns it
    if (server_) {
        server_->offer(QClipboard::Selection, handed, entries, false);
    }
    return handed;
}

void QtPasteboard::snapshotTextSelection(std::function<void(TextSelectionSnapshot)> done) {
    if (!selectionReader_) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }
    selectionReader_->read([this, done = std::move(done)](TextSelectionSnapshot saved) {
        QMetaObject::invokeMethod(
            this, [done, saved = std::move(saved)] { done(saved); }, Qt::QueuedConnection);
    });
}

void QtPasteboard::restoreTextSelection(const TextSelectionSnapshot& saved) {
    // Our write must still be there, untouched: whatever was selected since
    // is the user's newer selection.
    const bool stillOurs = !textSelectionWritten_.isNull() && clipboard_->ownsSelection() &&
                           clipboard_->mimeData(QClipboard::Selection) == textSelectionWritten_;
    if (!stillOurs) {
        return;
    }
    if (!saved.known) {
        if (logger_) {
            logger_->info(
                "The text selection is not put back after the paste: it could not be read");
        }
        return;
    }
    textSelectionWritten_.clear();
    if (saved.text) {
        offerTextSelection(*saved.text);
    } else {
        clipboard_->clear(QClipboard::Selection);
    }
}

}  // namespace quillark
