#pragma once

#include <QModelIndex>
#include <QPoint>
#include <Qt>
#include <functional>

namespace quillark::ui {

// What the library's list and grid hand to the library view.
struct LibraryClipViewHandlers {
    // Space: whether the key was handled (else it goes on to the view).
    std::function<bool()> space;
    // The context menu over `index` (invalid over empty space), at `global`.
    std::function<void(const QModelIndex& index, const QPoint& global)> contextMenu;
    // A double click on a clip.
    std::function<void(const QModelIndex& index)> activate;
    // A single click on a grid tile, with the modifiers held.
    std::function<void(const QModelIndex& index, Qt::KeyboardModifiers modifiers)> tileClicked;
};

}  // namespace quillark::ui
