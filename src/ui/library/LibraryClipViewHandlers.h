#pragma once

#include <QKeyEvent>
#include <QModelIndex>
#include <QPoint>
#include <Qt>
#include <functional>

namespace quillark::ui {

// What the library's list and grid hand to the library view.
struct LibraryClipViewHandlers {
    // Space: whether the key was handled (else it goes on to the view).
    std::function<bool()> space;
    // Escape: whether the key was handled (it closes an open preview).
    std::function<bool()> escape;
    // The context menu over `index` (invalid over empty space), at `global`.
    std::function<void(const QModelIndex& index, const QPoint& global)> contextMenu;
    // A double click on a clip.
    std::function<void(const QModelIndex& index)> activate;
    // A single click on a grid tile, with the modifiers held.
    std::function<void(const QModelIndex& index, Qt::KeyboardModifiers modifiers)> tileClicked;

    // Whether a key press of the list or grid was handled here.
    bool handleKey(const QKeyEvent& event) const {
        if (event.modifiers() != Qt::NoModifier) {
            return false;
        }
        if (event.key() == Qt::Key_Space) {
            return space && space();
        }
        if (event.key() == Qt::Key_Escape) {
            return escape && escape();
        }
        return false;
    }
};

}  // namespace quillark::ui
