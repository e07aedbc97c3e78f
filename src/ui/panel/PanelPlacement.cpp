#include "ui/panel/PanelPlacement.h"

#include <cmath>

namespace quillark::ui {

QPoint PanelPlacement::topLeft(const QRect& available, const QSize& size) {
    // In bottom-up coordinates the panel's bottom is at minY + 0.62 H - h/2;
    // its top, counted downwards from the area's top, is 0.38 H - h/2.
    const double centreX = available.x() + available.width() / 2.0;
    const double top = available.y() + 0.38 * available.height() - size.height() / 2.0;
    return {static_cast<int>(std::lround(centreX - size.width() / 2.0)),
            static_cast<int>(std::lround(top))};
}

std::optional<PanelPlacement::Screen> PanelPlacement::screenFor(const std::vector<Screen>& screens,
                                                                std::optional<std::size_t> primary,
                                                                QPoint cursor) {
    for (const Screen& screen : screens) {
        if (screen.frame.contains(cursor)) {
            return screen;
        }
    }
    if (primary && *primary < screens.size()) {
        return screens[*primary];
    }
    return std::nullopt;
}

}  // namespace quillark::ui
