#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>

#include "ui/library/LibraryClipViewHandlers.h"

namespace quillark::ui {

// The library's grid of clip tiles. The library owns the selection: a click
// selects one tile, Ctrl-click toggles one, a click on empty space changes
// nothing, no key selects; a double click pastes the tile's clip. Columns
// are at least kMinimumColumn wide and share the width left.
class LibraryClipGrid : public QListView {
    Q_OBJECT

  public:
    static constexpr int kMinimumColumn = 150;
    static constexpr int kGap = 8;

    explicit LibraryClipGrid(LibraryClipViewHandlers handlers, QWidget* parent = nullptr);

    // The number of columns for a viewport `width` pixels wide.
    static int columns(int width);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateGrid();

    LibraryClipViewHandlers handlers_;
    // Where the last left press was, and on which clip: a drag takes that clip.
    QPersistentModelIndex pressed_;
    QPoint pressedAt_;
};

}  // namespace quillark::ui
