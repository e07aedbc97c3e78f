#include "ui/common/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/common/ParagraphLayout.h"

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
    connect(parts_, &QTimer::timeout, this, &SelectableTextView::layOutPart);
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
        shown_ += kEllipsis;
    }
    // Nothing goes into the document before the view knows its width: the
    // text would be laid out for a width it never has, and a font set after
    // construction would lay it out again.
}

SelectableTextView::~SelectableTextView() = default;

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
    return shown_;
}

bool SelectableTextView::isLaidOutInParts() const {
    const Part first = partFrom(0);
    return first.longParagraph || first.end < shown_.size();
}

bool SelectableTextView::isComplete() const {
    return appended_ == shown_.size() && !paragraph_;
}

SelectableTextView::Part SelectableTextView::partFrom(qsizetype start) const {
    if (start > 0 && shown_[start - 1] != QLatin1Char('\n')) {
        // The rest of a paragraph whose start went first: laid out with it.
        const qsizetype newline = shown_.indexOf(QLatin1Char('\n'), start);
        return {newline < 0 ? shown_.size() : newline + 1, true};
    }
    // Whole paragraphs, so that the next part starts a block of its own
    // rather than growing (and laying out again) this one.
    qsizetype end = start;
    for (qsizetype paragraphs = 0; end < shown_.size() && paragraphs < kPartLines; ++paragraphs) {
        const qsizetype newline = shown_.indexOf(QLatin1Char('\n'), end);
        const qsizetype paragraphEnd = newline < 0 ? shown_.size() : newline + 1;
        if (paragraphEnd - start > kPartSize) {
            break;
        }
        end = paragraphEnd;
    }
    if (end > start || start == shown_.size()) {
        return {end, false};
    }
    const qsizetype newline = shown_.indexOf(QLatin1Char('\n'), start);
    return {newline < 0 ? shown_.size() : newline + 1, true};
}

void SelectableTextView::layOutPart() {
    if (textWidth() <= 0) {
        return;  // nothing is laid out without a width; a resize goes on
    }
    if (paragraph_) {
        paragraph_->layOut(kPartSize);
    } else if (appended_ < shown_.size()) {
        Part part = partFrom(appended_);
        if (appended_ == 0 && part.longParagraph) {
            // The first turn shows the start of a long first paragraph on
            // its own: preparing the whole paragraph (every character's
            // properties and shapes, in buffers as long as it) waits for the
            // next turn, after the first paint.
            part = {cutLength(shown_, kPartSize), false};
        }
        appendPart(part);
    }
    if (paragraph_ && paragraph_->isDone()) {
        paragraph_.reset();
    }
    fitHeight(true);
    viewport()->update();
    if (!isComplete()) {
        parts_->start();
    } else if (!announced_) {
        announced_ = true;
        emit completed();
    }
}

void SelectableTextView::appendPart(const Part& part) {
    const QString text = shown_.mid(appended_, part.end - appended_);
    const bool closed = text.endsWith(QLatin1Char('\n'));
    QTextBlock first;
    {
        // Told of the change, the document's layout would lay out the new
        // text at once, from its end backwards, to size its scroll bars.
        const QSignalBlocker quiet(document()->documentLayout());
        QTextCursor at(document());
        at.movePosition(QTextCursor::End);
        first = at.block();
        // Each edit in a block of its own: a cursor outside one finds its
        // place on screen after an edit, laying out the block it ends in.
        at.beginEditBlock();
        at.insertText(closed ? text : text + QLatin1Char('\n'));
        at.endEditBlock();
        if (!closed) {
            // Text that only grew the last (empty) block would be laid out
            // at once; a block added and taken away again leaves it for later.
            at.beginEditBlock();
            at.deletePreviousChar();
            at.endEditBlock();
        }
    }
    appended_ = part.end;
    // Painting shapes the text again unless the layouts keep their glyphs.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
    if (part.longParagraph) {
        const QTextBlock last = document()->lastBlock();
        paragraph_ =
            std::make_unique<ParagraphLayout>(closed ? last.previous() : last, textWidth());
        paragraph_->layOut(kPartSize);
    }
}

void SelectableTextView::restartParagraph() {
    if (!paragraph_) {
        return;
    }
    const QTextBlock block = paragraph_->block();
    if (block.layout()->lineCount() > 0) {
        paragraph_.reset();  // laid out whole meanwhile
    } else {
        paragraph_ = std::make_unique<ParagraphLayout>(block, textWidth());
        paragraph_->layOut(kPartSize);
        if (paragraph_->isDone()) {
            paragraph_.reset();
        }
    }
    parts_->start();  // the next turn goes on, or says the text is complete
}

qreal SelectableTextView::textWidth() const {
    return viewport()->width();  // what the plain-text layout is given on a resize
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
    if (appended_ > 0 && !announced_) {
        parts_->start();
    }
}

void SelectableTextView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && appended_ > 0 && textWidth() > 0) {
        restartParagraph();
        fitHeight(true);
    }
}

void SelectableTextView::resizeEvent(QResizeEvent* event) {
    const bool newWidth = event->oldSize().width() != event->size().width();
    QPlainTextEdit::resizeEvent(event);
    if (textWidth() <= 0) {
        return;
    }
    if (appended_ == 0 && !shown_.isEmpty()) {
        layOutPart();  // the first part, now that the width is known
        return;
    }
    if (newWidth) {
        restartParagraph();
    }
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
    // The selection runs to the end of what is in the document: the rest of
    // the text, not there yet or cut, goes with it.
    auto data = std::make_unique<QMimeData>();
    const QString whole = wholeText();
    if (selection.selectionStart() == 0) {
        data->setText(whole);
        return data.release();
    }
    QString selected = selection.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    qsizetype inDocument = appended_;
    if (cut_ && appended_ == shown_.size()) {
        selected.chop(1);  // the "…" that stands for the rest
        --inDocument;
    }
    data->setText(selected + whole.mid(inDocument));
    return data.release();
}

QSize SelectableTextView::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize SelectableTextView::minimumSizeHint() const {
    return {0, height()};
}

}  // namespace quillark::ui
