#include "ui/common/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace quillark::ui {

namespace {

constexpr QChar kEllipsis(0x2026);

// The length of the longest start of `bytes[0, end)` that ends on a whole
// UTF-8 sequence.
std::size_t wholeSequences(std::string_view bytes, std::size_t end) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, end); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[end - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: its lead is further back
        }
        const std::size_t length = byte < 0x80             ? 1
                                   : (byte & 0xE0) == 0xC0 ? 2
                                   : (byte & 0xF0) == 0xE0 ? 3
                                   : (byte & 0xF8) == 0xF0 ? 4
                                                           : 1;
        return back < length ? end - back : end;
    }
    return end;
}

struct Start {
    QString text;
    bool cut = false;
};

Start startOf(std::string_view utf8, bool goesOn) {
    const bool longer =
        utf8.size() > static_cast<std::size_t>(SelectableTextView::kMaxDisplayBytes);
    const std::size_t end =
        longer || goesOn
            ? wholeSequences(utf8, std::min(utf8.size(), static_cast<std::size_t>(
                                                             SelectableTextView::kMaxDisplayBytes)))
            : utf8.size();
    Start start{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(end)), longer || goesOn};
    if (start.text.size() > SelectableTextView::kDisplayLimit) {
        start.text.truncate(
            SelectableTextView::cutLength(start.text, SelectableTextView::kDisplayLimit));
        start.cut = true;
    }
    return start;
}

}  // namespace

SelectableTextView::SelectableTextView(std::string_view utf8, QWidget* parent)
    : QPlainTextEdit(parent), parts_(new QTimer(this)) {
    // A zero timer rather than a posted call: it waits for the window
    // system's events (input, a window manager's ping) between parts.
    parts_->setSingleShot(true);
    parts_->setInterval(0);
    connect(parts_, &QTimer::timeout, this, &SelectableTextView::appendPart);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Start start = startOf(utf8, false);
    shown_ = std::move(start.text);
    cut_ = start.cut;
    if (cut_) {
        whole_ = std::string(utf8);
    }
    appendPart();
}

QString SelectableTextView::displayText(std::string_view utf8, bool goesOn) {
    Start start = startOf(utf8, goesOn);
    return start.cut ? start.text + kEllipsis : start.text;
}

qsizetype SelectableTextView::cutLength(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    return limit > 0 && text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

QString SelectableTextView::shownText() const {
    return cut_ ? shown_ + kEllipsis : shown_;
}

qsizetype SelectableTextView::nextPartEnd() const {
    const qsizetype limit = std::min(shown_.size(), appended_ + kPartSize);
    if (limit == shown_.size()) {
        return limit;
    }
    // A part ends after a line where it can, so that the next one starts a
    // block of its own rather than growing (and laying out again) this one.
    qsizetype lines = 0;
    qsizetype lastBreak = -1;
    for (qsizetype at = appended_; at < limit; ++at) {
        if (shown_[at] == QLatin1Char('\n')) {
            lastBreak = at;
            if (++lines == kPartLines) {
                return at + 1;
            }
        }
    }
    if (lastBreak >= 0) {
        return lastBreak + 1;
    }
    return shown_[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

void SelectableTextView::appendPart() {
    const qsizetype end = nextPartEnd();
    QTextCursor at(document());
    at.movePosition(QTextCursor::End);
    at.insertText(shown_.mid(appended_, end - appended_));
    appended_ = end;
    if (isComplete()) {
        if (cut_) {
            at.insertText(QString(kEllipsis));
        }
    } else {
        parts_->start();
    }
    // Before its first resize the view has no width of its own yet: laying
    // out for the default one would be thrown away.
    if (fittedWidth_ >= 0) {
        fitHeight(true);
    }
}

int SelectableTextView::contentHeight() const {
    // The plain-text layout counts lines, not pixels: add up the laid-out blocks.
    qreal height = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        height += blockBoundingRect(block).height();
    }
    const QMargins margins = contentsMargins();
    return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom() +
           2 * static_cast<int>(document()->documentMargin());
}

void SelectableTextView::fitHeight(bool force) {
    if (!force && viewport()->width() == fittedWidth_) {
        return;
    }
    fittedWidth_ = viewport()->width();
    setFixedHeight(std::max(fontMetrics().lineSpacing(), contentHeight()));
}

void SelectableTextView::hideEvent(QHideEvent* event) {
    // Hidden (its window closed, or its clip replaced): no parts till shown.
    parts_->stop();
    QPlainTextEdit::hideEvent(event);
}

void SelectableTextView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (!isComplete()) {
        parts_->start();
    }
}

void SelectableTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight(false);
}

QString SelectableTextView::wholeText() const {
    return cut_ ? QString::fromUtf8(whole_.data(), static_cast<qsizetype>(whole_.size())) : shown_;
}

QMimeData* SelectableTextView::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    const int end = document()->characterCount() - 1;
    if (!selection.hasSelection() || selection.selectionEnd() < end || (isComplete() && !cut_)) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    // The selection runs to the end of what is shown: the rest of the text,
    // not shown yet or cut, goes with it.
    auto data = std::make_unique<QMimeData>();
    const QString whole = wholeText();
    if (selection.selectionStart() == 0) {
        data->setText(whole);
        return data.release();
    }
    QString selected = selection.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (isComplete() && selected.endsWith(kEllipsis)) {
        selected.chop(1);
    }
    data->setText(selected + whole.mid(appended_));
    return data.release();
}

QSize SelectableTextView::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize SelectableTextView::minimumSizeHint() const {
    return {0, height()};
}

}  // namespace quillark::ui
