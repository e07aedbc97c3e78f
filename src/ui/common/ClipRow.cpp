#include "ui/common/ClipRow.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "ui/common/ClipKindText.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/Contrast.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kCornerRadius = 4;
constexpr int kSymbolSize = 20;
constexpr int kPinSize = 10;
constexpr int kDetailSpacing = 4;
constexpr int kTitleSpacing = 2;
// How far the kind and pin symbols are toned towards the background: a step
// back from the title, never below the contrast small text needs.
constexpr double kSecondaryTone = 0.3;

// The colour of the row's symbols, secondary to its title like the detail line.
QColor symbolInk(const QStyleOptionViewItem& option) {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    return Contrast::toned(palette.color(selected ? QPalette::HighlightedText : QPalette::Text),
                           palette.color(selected ? QPalette::Highlight : QPalette::Base),
                           kSecondaryTone);
}

void paintSymbol(QPainter* painter, const QRect& box, std::string_view symbol, const QColor& ink) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(box, SymbolIcons::tinted(symbol, box.width(), ratio, ink));
}

void paintThumbnail(QPainter* painter, const QRect& box, const QModelIndex& index,
                    const QColor& ink) {
    const QImage thumbnail = index.data(ClipListModel::ThumbnailRole).value<QImage>();
    painter->save();
    QPainterPath clip;
    clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter->setClipPath(clip);
    if (!thumbnail.isNull()) {
        // Fill: the image covers the whole box and is cropped to it.
        const QImage scaled =
            thumbnail.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QPoint offset((scaled.width() - box.width()) / 2,
                            (scaled.height() - box.height()) / 2);
        painter->drawImage(box, scaled, QRect(offset, box.size()));
    } else {
        const QString symbol = index.data(ClipListModel::SymbolNameRole).toString();
        const QRect glyph(box.center() - QPoint(kSymbolSize / 2, kSymbolSize / 2),
                          QSize(kSymbolSize, kSymbolSize));
        paintSymbol(painter, glyph, symbol.toStdString(), ink);
    }
    painter->restore();
}

}  // namespace

QString ClipRow::accessibilityText(const Clip& clip, const QString& title,
                                   const QString& relativeTime) {
    QStringList parts{ClipKindText::label(clip.kind), title};
    if (clip.pinned) {
        parts << QStringLiteral("pinned");
    }
    if (clip.sourceAppName) {
        parts << QStringLiteral("from ") + QString::fromStdString(*clip.sourceAppName);
    }
    parts << relativeTime;
    return parts.join(QStringLiteral(", "));
}

QString ClipRow::detailText(const QModelIndex& index) {
    const QString app = index.data(ClipListModel::SourceAppRole).toString();
    const QString time = index.data(ClipListModel::RelativeTimeRole).toString();
    if (app.isNull()) {
        return time;
    }
    return app + QString::fromUtf8(" \u00B7 ") + time;
}

void ClipRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    paintContent(painter, option, index);
}

void ClipRow::paintContent(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QRect rect = option.rect.adjusted(kHorizontalMargin, kVerticalPadding, -kHorizontalMargin,
                                            -kVerticalPadding);
    const QRect box(rect.left(), rect.center().y() - kThumbnailSize / 2 + 1, kThumbnailSize,
                    kThumbnailSize);
    paintThumbnail(painter, box, index, symbolInk(option));

    const int textLeft = box.right() + 1 + kSpacing;
    const int textWidth = std::max(0, rect.right() - textLeft);
    const QFont titleFont = option.font;
    const QFont detailFont = TextStyles::font(TextStyle::caption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(detailFont);
    const int columnHeight = titleMetrics.height() + kTitleSpacing + detailMetrics.height();
    int y = rect.center().y() - columnHeight / 2 + 1;

    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + kTitleSpacing;

    int x = textLeft;
    const QRect detailLine(x, y, textWidth, detailMetrics.height());
    if (index.data(ClipListModel::PinnedRole).toBool()) {
        const QRect pin(x, detailLine.center().y() - kPinSize / 2 + 1, kPinSize, kPinSize);
        paintSymbol(painter, pin, "pin.fill", symbolInk(option));
        x += kPinSize + kDetailSpacing;
    }
    painter->setFont(detailFont);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::PlaceholderText));
    const int detailWidth = std::max(0, detailLine.right() - x);
    painter->drawText(QRect(x, y, detailWidth, detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(detailText(index), Qt::ElideRight, detailWidth));
    painter->restore();
}

QSize ClipRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index);
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    return {width, kThumbnailSize + 2 * kVerticalPadding};
}

}  // namespace quillark::ui
