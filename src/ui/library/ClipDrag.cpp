/*
 * Starts a drag carrying only the pressed index's mime data, with a picture of that item grabbed
 * from the viewport and the hot spot kept where the pointer pressed.
 */
#include "ui/library/ClipDrag.h"

#include <QDrag>
#include <QMimeData>

namespace quillark::ui {

void ClipDrag::start(QAbstractItemView& view, const QModelIndex& pressed, QPoint pressedAt,
                     Qt::DropActions actions) {
    if (!pressed.isValid() || view.model() == nullptr ||
        !view.model()->flags(pressed).testFlag(Qt::ItemIsDragEnabled)) {
        return;
    }
    QMimeData* data = view.model()->mimeData({pressed});
    if (data == nullptr) {
        return;
    }
    auto* drag = new QDrag(&view);  // the drag manager deletes it once the drop is done
    drag->setMimeData(data);
    // Clipped to the viewport, so a partly scrolled-off item grabs only what shows; an item wholly
    // out of view drags with no picture.
    const QRect shown = view.visualRect(pressed).intersected(view.viewport()->rect());
    if (!shown.isEmpty()) {
        drag->setPixmap(view.viewport()->grab(shown));
        drag->setHotSpot(pressedAt - shown.topLeft());
    }
    drag->exec(actions, Qt::CopyAction);
}

}  // namespace quillark::ui
