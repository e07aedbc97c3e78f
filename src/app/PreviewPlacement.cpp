#include "app/PreviewPlacement.h"

#include <algorithm>

namespace quillark {

QRectF PreviewPlacement::visibleFrame(const QRectF& menu, const QList<QRectF>& screenFrames,
                                      const QList<QRectF>& availableFrames, const QRectF& primary) {
    const QPointF corner(menu.left(), menu.top() + menu.height());
    for (qsizetype i = 0; i < screenFrames.size() && i < availableFrames.size(); ++i) {
        const QRectF& s = screenFrames[i];
        // Half-open on the far side from the corner: a menu resting on a screen's
        // bottom edge belongs to that screen, not to the one below it.
        if (corner.x() >= s.left() && corner.x() < s.left() + s.width() && corner.y() > s.top() &&
            corner.y() <= s.top() + s.height()) {
            return availableFrames[i];
        }
    }
    return primary;
}

QRectF PreviewPlacement::frame(const QRectF& menu, const QRectF& visible) {
    double x = menu.left() - kWidth - kGap;
    if (x < visible.left()) {
        x = menu.left() + menu.width() + kGap;
    }
    const double visibleBottom = visible.top() + visible.height();
    const double y = std::min(menu.top(), visibleBottom - kHeight);
    return QRectF(x, y, kWidth, kHeight);
}

}  // namespace quillark
