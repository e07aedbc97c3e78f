#pragma once

#include <QStyledItemDelegate>

#include "store/Clip.h"

namespace quillark::ui {

// One cell of a clip grid (a ClipListModel in icon mode): a 110-pixel box with
// the thumbnail, or else the start of the text, and the title below it,
// tinted when the cell is selected.
class ClipTile : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kBoxHeight = 110;
    static constexpr int kPadding = 6;
    static constexpr int kSpacing = 4;
    static constexpr int kMaxBoxLines = 7;
    static constexpr int kDefaultWidth = 160;

    using QStyledItemDelegate::QStyledItemDelegate;

    // "<kind label>, <title>": the title as it is, also when empty.
    static QString accessibilityLabel(const Clip& clip, const QString& title);
    // What the box shows without a thumbnail: the text, else the URL, else
    // nothing; cut to the lines the box can show.
    static QString boxText(const Clip& clip);
    static int height();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quillark::ui
