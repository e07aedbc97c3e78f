#include "ui/common/ClipTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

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

void paintBoxText(QPainter* painter, const QRect& box, const QString& text,
                  const QPalette& palette) {
    const QRect area = box.adjusted(kBoxRadius, kBoxRadius, -kBoxRadius, -kBoxRadius);
    const QFont font = TextStyles::font(kTextPixelSize, FontDesign::monospaced);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    int y = area.top();
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        while (lines < ClipTile::kMaxBoxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(area.width());
            line.setPosition(QPointF(0, 0));
            const QString part = paragraph.mid(line.textStart(), line.textLength());
            if (y + metrics.height() > area.bottom() + 1) {
                lines = ClipTile::kMaxBoxLines;
                break;
            }
            painter->drawText(QPoint(area.left(), y + metrics.ascent()), part);
            y += metrics.height();
            ++lines;
        }
        layout.endLayout();
        if (lines >= ClipTile::kMaxBoxLines) {
            break;
        }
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
