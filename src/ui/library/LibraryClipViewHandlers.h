#pragma once

#include <QKeyEvent>
#include <QKeySequence>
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
    // The platform's Copy key: the selected clips as they are stored.
    std::function<void()> copy;
    // Return or Enter: what a double click on the selection does; none where
    // the key has no meaning.
    std::function<void()> submit;

    // Whether a key press of the list or grid was handled here.
    bool handleKey(const QKeyEvent& event) const {
        // Never the base view's copy of the rows' display texts: those are
        // titles cut to a line, not the clips.
        if (event.matches(QKeySequence::Copy)) {
            if (copy) {
                copy();
            }
            return true;
        }
        const Qt::KeyboardModifiers plain = event.modifiers() & ~Qt::KeypadModifier;
        if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
            plain == Qt::NoModifier && submit) {
            submit();
            return true;
        }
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
