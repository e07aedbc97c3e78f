#pragma once

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPoint>

namespace quillark::ui {

// Drags the clip of the row or tile the pointer pressed, whatever else is
// selected: the item views' own drag would carry the first clip of the
// selection instead.
class ClipDrag {
  public:
    // `pressedAt` is where the press was, in the view's viewport. Does nothing
    // when the pressed index is gone or can't be dragged.
    static void start(QAbstractItemView& view, const QModelIndex& pressed, QPoint pressedAt,
                      Qt::DropActions actions);
};

}  // namespace quillark::ui
