#include "ui/common/SelectableTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

namespace quillark::ui {

SelectableTextView::SelectableTextView(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent), shortened_(text.size() > kDisplayLimit) {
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
    setPlainText(displayText(text));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SelectableTextView::displayText(const QString& text, bool cut) {
    if (text.size() > kDisplayLimit) {
        return text.left(kDisplayLimit) + QChar(0x2026);
    }
    return cut ? text + QChar(0x2026) : text;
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

void SelectableTextView::fitHeight() {
    if (viewport()->width() == fittedWidth_) {
        return;
    }
    fittedWidth_ = viewport()->width();
    setFixedHeight(std::max(fontMetrics().lineSpacing(), contentHeight()));
}

void SelectableTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

QSize SelectableTextView::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize SelectableTextView::minimumSizeHint() const {
    return {0, height()};
}

}  // namespace quillark::ui
