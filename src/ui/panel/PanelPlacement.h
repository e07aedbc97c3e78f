#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace quillark::ui {

// Where the quick panel opens: on the screen under the mouse pointer,
// centred horizontally and with its centre 62 % of the way up the screen's
// free area (counted from the bottom, so 38 % down from the top).
class PanelPlacement {
  public:
    struct Screen {
        QRect frame;      // the whole screen
        QRect available;  // without panels and docks
    };

    // The top-left corner of a panel of `size` on `available`.
    static QPoint topLeft(const QRect& available, const QSize& size);

    // The screen to use: the first whose frame holds `cursor`, else the
    // primary one; none when there is no screen at all.
    static std::optional<Screen> screenFor(const std::vector<Screen>& screens,
                                           std::optional<std::size_t> primary, QPoint cursor);
};

}  // namespace quillark::ui
