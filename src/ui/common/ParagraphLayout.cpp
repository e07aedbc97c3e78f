#include "ui/common/ParagraphLayout.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>
#include <climits>
#include <cmath>

namespace quillark::ui {

// The text option, margins, widths, positions and leading below are those
// QPlainTextDocumentLayout gives each block, so that a paragraph laid out here
// looks and wraps exactly as one it laid out itself.
ParagraphLayout::ParagraphLayout(const QTextBlock& block, qreal width) : block_(block) {
    const QTextDocument* document = block.document();
    margin_ = document->documentMargin();
    const QTextOption option = document->defaultTextOption();
    QTextLayout* layout = block.layout();
    layout->setTextOption(option);
    int extraMargin = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) {
        extraMargin += QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    }
    lineWidth_ = (width <= 0 ? qreal(INT_MAX) : width) - 2 * margin_ - extraMargin;
    layout->beginLayout();
}

bool ParagraphLayout::layOut(qsizetype characters) {
    if (done_) {
        return true;
    }
    QTextLayout* layout = block_.layout();
    const qsizetype length = block_.length() - 1;  // without the block's separator
    qsizetype laidOut = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            layout->endLayout();
            done_ = true;
            break;
        }
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth_);
        line.setPosition(QPointF(margin_, height_));
        height_ += line.height();
        if (line.leading() < 0) {
            height_ += std::ceil(line.leading());
        }
        laidOut += line.textLength();
        // At the end the next line is asked for at once, so the paragraph
        // ends in this call rather than in a turn of its own.
        if (laidOut >= characters && line.textStart() + line.textLength() < length) {
            break;
        }
    }
    block_.setLineCount(block_.isVisible() ? layout->lineCount() : 0);
    return done_;
}

}  // namespace quillark::ui
