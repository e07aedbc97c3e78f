#include "ui/library/LibraryClipGrid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "ui/common/ClipTile.h"
#include "ui/library/ClipDrag.h"

namespace quillark::ui {

namespace {

// The shared tile, as wide as the grid's cell.
class SizedClipTile final : public ClipTile {
  public:
    using ClipTile::ClipTile;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QListView*>(option.widget);
        if (view == nullptr || !view->gridSize().isValid()) {
            return ClipTile::sizeHint(option, index);
        }
        return view->gridSize() - QSize(LibraryClipGrid::kGap, LibraryClipGrid::kGap);
    }
};

}  // namespace

LibraryClipGrid::LibraryClipGrid(LibraryClipViewHandlers handlers, QWidget* parent)
    : QListView(parent), handlers_(std::move(handlers)) {
    setItemDelegate(new SizedClipTile(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kGap / 2, kGap / 2, kGap / 2, kGap / 2);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    updateGrid();
}

int LibraryClipGrid::columns(int width) {
    return std::max(1, (width - 2 * kGap + kGap) / (kMinimumColumn + kGap));
}

void LibraryClipGrid::updateGrid() {
    // The view lays items out as if the scroll bar were there, so it never
    // flips between widths.
    int width = viewport()->width();
    if (!verticalScrollBar()->isVisible()) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    const int count = columns(width);
    // Each cell carries half a gap on each side, so gaps between cells are kGap.
    // One pixel spare: the view wraps a row whose cells fill it exactly.
    const int cell = std::max(kMinimumColumn + kGap, width / count - 1);
    setGridSize(QSize(cell, ClipTile::height() + kGap));
}

void LibraryClipGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateGrid();
}

void LibraryClipGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // The base view only prepares a drag here: the selection mode lets it select nothing.
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = index;
        pressedAt_ = event->position().toPoint();
    }
    if (event->button() == Qt::LeftButton && index.isValid() && handlers_.tileClicked) {
        handlers_.tileClicked(index, event->modifiers());
    }
}

void LibraryClipGrid::startDrag(Qt::DropActions supportedActions) {
    ClipDrag::start(*this, pressed_, pressedAt_, supportedActions);
}

void LibraryClipGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && handlers_.activate) {
        handlers_.activate(index);
    }
    event->accept();
}

void LibraryClipGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && handlers_.contextMenu) {
        handlers_.contextMenu(index, event->globalPos());
    }
    event->accept();
}

void LibraryClipGrid::keyPressEvent(QKeyEvent* event) {
    if (handlers_.handleKey(*event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace quillark::ui
