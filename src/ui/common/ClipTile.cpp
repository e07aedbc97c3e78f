#include "ui/common/ClipTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "ui/common/ClipKindText.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kBoxRadius = 6;
constexpr int kTileRadius = 8;
constexpr int kTextPixelSize = 10;
// More than seven lines of any width the grid gives a tile.
constexpr int kMaxBoxCharacters = 2000;

// The box's lines: the text wrapped at word boundaries, or anywhere in a
// word wider than the box (a long link, base64), as many lines as fit; when
// text is left over, the last line ends with "…" inside the box.
QStringList boxLines(const QString& text, const QFontMetrics& metrics, const QFont& font, int width,
                     int maxLines) {
    QStringList lines;
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype paragraphStart = 0;
    qsizetype shownEnd = 0;
    QString lastRest;  // the last line shown and the rest of its paragraph
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
            lastRest = paragraph.mid(line.textStart());
            shownEnd = paragraphStart + line.textStart() + line.textLength();
        }
        layout.endLayout();
        if (lines.size() >= maxLines) {
            break;
        }
        paragraphStart += paragraph.size() + 1;
    }
    if (!lines.isEmpty() && !text.mid(shownEnd).trimmed().isEmpty()) {
        while (!lastRest.isEmpty() && lastRest.back().isSpace()) {
            lastRest.chop(1);
        }
        lines.back() = metrics.elidedText(lastRest + QChar(0x2026), Qt::ElideRight, width);
    }
    return lines;
}

void paintBoxText(QPainter* painter, const QRect& box, const QString& text,
                  const QPalette& palette) {
    const QRect area = box.adjusted(kBoxRadius, kBoxRadius, -kBoxRadius, -kBoxRadius);
    const QFont font = TextStyles::font(kTextPixelSize, FontDesign::monospaced);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    const int fitting = std::max(0, area.height() / metrics.height());
    int y = area.top();
    for (const QString& line :
         boxLines(text, metrics, font, area.width(), std::min(ClipTile::kMaxBoxLines, fitting))) {
        painter->drawText(QPoint(area.left(), y + metrics.ascent()), line);
        y += metrics.height();
    }
}

void paintBox(QPainter* painter, const QRect& box, const QModelIndex& index,
              const QPalette& palette) {
    painter->save();
    QPainterPath shape;
    shape.addRoundedRect(box, kBoxRadius, kBoxRadius);
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    painter->fillPath(shape, fill);
    painter->setClipPath(shape);
    const QImage thumbnail = index.data(ClipListModel::ThumbnailRole).value<QImage>();
    if (!thumbnail.isNull()) {
        // Fit: the whole image shows inside the box.
        const QImage scaled =
            thumbnail.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint origin(box.left() + (box.width() - scaled.width()) / 2,
                            box.top() + (box.height() - scaled.height()) / 2);
        painter->drawImage(origin, scaled);
    } else {
        paintBoxText(painter, box, index.data(ClipListModel::BoxTextRole).toString(), palette);
    }
    painter->restore();
}

}  // namespace

QString ClipTile::accessibilityLabel(const Clip& clip, const QString& title) {
    return ClipKindText::label(clip.kind) + QStringLiteral(", ") + title;
}

QString ClipTile::boxText(const Clip& clip) {
    const std::string& text = clip.text ? *clip.text : clip.url ? *clip.url : std::string();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(
                                              text.size(), kMaxBoxCharacters * 4)))
        .left(kMaxBoxCharacters);
}

int ClipTile::height() {
    const QFontMetrics caption(TextStyles::font(TextStyle::caption));
    return kPadding + kBoxHeight + kSpacing + caption.height() + kPadding;
}

void ClipTile::paint(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect tile = option.rect;
    if (option.state.testFlag(QStyle::State_Selected)) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlphaF(0.25f);
        QPainterPath background;
        background.addRoundedRect(tile, kTileRadius, kTileRadius);
        painter->fillPath(background, tint);
    }
    const QRect inner = tile.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRect box(inner.left(), inner.top(), inner.width(), kBoxHeight);
    paintBox(painter, box, index, option.palette);

    const QFont caption = TextStyles::font(TextStyle::caption);
    const QFontMetrics metrics(caption);
    painter->setFont(caption);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect captionRect(inner.left(), box.bottom() + 1 + kSpacing, inner.width(),
                            metrics.height());
    painter->drawText(
        captionRect, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width()));
    painter->restore();
}

QSize ClipTile::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index);
    const int width = option.rect.width() > 0 ? option.rect.width() : kDefaultWidth;
    return {width, height()};
}

}  // namespace quillark::ui
