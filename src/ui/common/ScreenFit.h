#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillark::ui {

// Where a window's frame goes so that all of it, the title bar and borders
// the window manager adds included, lies within the screen's available
// area: a window larger than a small screen would open with its close button
// or its edges out of reach.
class ScreenFit {
  public:
    // The window manager's frame is unknown until a window shows: room for a
    // common title bar is kept above it.
    static constexpr int kTitleBarAllowance = 48;

    // `wanted`, cut to what `room` holds inside `frame`.
    static QSize fitted(QSize wanted, const QRect& room, const QMargins& frame);
    // `client` cut to fit and moved the least way that puts it, framed,
    // inside `room`.
    static QRect placed(QRect client, const QRect& room, const QMargins& frame);
    // `client` cut to fit and centred in `room`, framed.
    static QRect centred(QSize client, const QRect& room, const QMargins& frame);

    // The frame `window` has on screen, or the allowance before it shows.
    static QMargins frameOf(const QWidget& window);
    // The available area of the screen `window` opens on.
    static QRect roomOf(const QWidget& window);
};

}  // namespace quillark::ui
