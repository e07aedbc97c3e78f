#pragma once

#include <QStyledItemDelegate>

#include "store/Clip.h"

namespace quillark::ui {

// One line of a clip list (a ClipListModel): a 44-pixel thumbnail or kind
// symbol, the clip's title and a detail line (pin mark, source application,
// time of last use).
class ClipRow : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kThumbnailSize = 44;
    static constexpr int kVerticalPadding = 2;
    static constexpr int kSpacing = 10;
    static constexpr int kHorizontalMargin = 12;

    using QStyledItemDelegate::QStyledItemDelegate;

    // "<kind label>, <title>[, pinned][, from <app>], <relative time>": the
    // title as it is, also when empty (a list makes it once per row).
    static QString accessibilityText(const Clip& clip, const QString& title,
                                     const QString& relativeTime);
    // The detail line as text: "[app · ]<relative time>" (the pin mark is a symbol).
    static QString detailText(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    // Draws the row's content (no background) inside `rect`.
    void paintContent(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const;
};

}  // namespace quillark::ui
