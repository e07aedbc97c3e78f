#pragma once

#include <QListView>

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

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    LibraryClipViewHandlers handlers_;
};

}  // namespace quillark::ui
