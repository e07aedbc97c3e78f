#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>

#include "ui/library/LibraryClipViewHandlers.h"

namespace quillark::ui {

// The library's list of clip rows: several rows may be selected with the
// platform's clicks; a right click opens the menu without moving the
// selection; a double click pastes; rows can be dragged out.
class LibraryClipList : public QListView {
    Q_OBJECT

  public:
    static constexpr int kMinimumRowHeight = 56;

    explicit LibraryClipList(LibraryClipViewHandlers handlers, QWidget* parent = nullptr);

    // Puts the keyboard's place on the first selected row, or on no row when
    // nothing is selected, unless it is on a selected row already: the next
    // Down then moves on from what the user sees chosen, the first row
    // included.
    void placeCurrentOnSelection();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    LibraryClipViewHandlers handlers_;
    // Where the last left press was, and on which clip: a drag takes that clip.
    QPersistentModelIndex pressed_;
    QPoint pressedAt_;
};

}  // namespace quillark::ui
