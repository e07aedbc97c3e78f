#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace quillark {

// Where the hover preview stands beside the open menu. Coordinates grow
// rightwards and downwards, in logical pixels.
struct PreviewPlacement {
    static constexpr double kWidth = 380;
    static constexpr double kHeight = 420;
    static constexpr double kGap = 6;

    // The available area of the first screen (in `screens` order) holding the
    // menu's bottom-left corner, else of `primary`.
    static QRectF visibleFrame(const QRectF& menu, const QList<QRectF>& screenFrames,
                               const QList<QRectF>& availableFrames, const QRectF& primary);

    // Left of the menu, or right of it when that would cross the visible
    // frame's left edge; top level with the menu's top unless the bottom would
    // fall below the visible frame, then resting on its bottom.
    static QRectF frame(const QRectF& menu, const QRectF& visible);
};

}  // namespace quillark
