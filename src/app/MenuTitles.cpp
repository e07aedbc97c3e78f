#include "app/MenuTitles.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace quillark {

TextMeasure menuFontMeasure() {
    return [](const QString& text) {
        return QFontMetricsF(QApplication::font("QMenu")).horizontalAdvance(text);
    };
}

QString truncatedMenuTitle(const QString& title, double maxWidth, const TextMeasure& measure) {
    if (measure(title) <= maxWidth) {
        return title;
    }
    const QString ellipsis = QStringLiteral("\u2026");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    graphemes.toEnd();
    qsizetype end = title.size();
    while (end > 0) {
        if (measure(title.left(end) + ellipsis) <= maxWidth) {
            break;
        }
        end = graphemes.toPreviousBoundary();
        if (end < 0) {
            end = 0;
        }
    }
    return title.left(end) + ellipsis;
}

QString menuItemText(const QString& title) {
    QString text = title;
    text.replace('&', QStringLiteral("&&"));
    text.replace('\t', ' ');
    return text;
}

bool fontsDraw(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // Glyph 0 is a font's "missing character" box.
        if (run.glyphIndexes().contains(0)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillark
