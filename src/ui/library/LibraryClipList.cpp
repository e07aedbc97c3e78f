#include "ui/library/LibraryClipList.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/common/ClipRow.h"
#include "ui/library/ClipDrag.h"

namespace quillark::ui {

namespace {

// The shared row, given the list's taller minimum height and no width of its
// own: the list gives each row its whole visible width (less a scroll bar
// when one shows), and the texts elide to fit.
class TallClipRow final : public ClipRow {
  public:
    using ClipRow::ClipRow;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {0, std::max(ClipRow::sizeHint(option, index).height(),
                            LibraryClipList::kMinimumRowHeight)};
    }
};

}  // namespace

LibraryClipList::LibraryClipList(LibraryClipViewHandlers handlers, QWidget* parent)
    : QListView(parent), handlers_(std::move(handlers)) {
    setItemDelegate(new TallClipRow(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void LibraryClipList::mousePressEvent(QMouseEvent* event) {
    // The menu of a right click applies to the row under the pointer (or the
    // selection it is part of); the selection itself stays.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        pressed_ = indexAt(pressedAt_);
    }
    QListView::mousePressEvent(event);
}

void LibraryClipList::startDrag(Qt::DropActions supportedActions) {
    // A press on one row of several selected ones keeps them selected, but the
    // drag carries the row pressed, not the first of the selection.
    ClipDrag::start(*this, pressed_, pressedAt_, supportedActions);
}

void LibraryClipList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && handlers_.activate) {
        handlers_.activate(index);
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void LibraryClipList::contextMenuEvent(QContextMenuEvent* event) {
    if (handlers_.contextMenu) {
        handlers_.contextMenu(indexAt(event->pos()), event->globalPos());
    }
    event->accept();
}

void LibraryClipList::focusInEvent(QFocusEvent* event) {
    // The base view puts an unset place on the first row without selecting
    // it, so the first Down would select the second.
    QListView::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
        placeCurrentOnSelection();
    }
}

void LibraryClipList::placeCurrentOnSelection() {
    QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr || selection->isSelected(currentIndex())) {
        return;
    }
    QModelIndex first;
    for (const QModelIndex& index : selection->selectedIndexes()) {
        if (!first.isValid() || index.row() < first.row()) {
            first = index;
        }
    }
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void LibraryClipList::keyPressEvent(QKeyEvent* event) {
    if (handlers_.handleKey(*event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace quillark::ui
