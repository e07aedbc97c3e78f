/*
 * Sizes and places a window's client area so that it, with its frame, lies within a screen's
 * available area. fitted cuts the size; placed cuts it, then slides the rectangle inside; centred
 * centres the framed rectangle on the room and then hands it to placed. frameOf and roomOf supply
 * the frame and the room for a given widget.
 */
#include "ui/common/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quillark::ui {

QSize ScreenFit::fitted(QSize wanted, const QRect& room, const QMargins& frame) {
    // Each side is cut to the room less the frame, but never below 1: with a room of 1024x768 and
    // a 48-pixel title bar, a wanted 1200x900 becomes 1024x720.
    const QSize inside = room.marginsRemoved(frame).size();
    return {std::max(1, std::min(wanted.width(), inside.width())),
            std::max(1, std::min(wanted.height(), inside.height()))};
}

QRect ScreenFit::placed(QRect client, const QRect& room, const QMargins& frame) {
    client.setSize(fitted(client.size(), room, frame));
    const QRect inside = room.marginsRemoved(frame);
    // The max keeps the clamp's upper bound from falling below its lower one when the inside is
    // empty and the width was held at 1.
    client.moveLeft(std::clamp(client.left(), inside.left(),
                               std::max(inside.left(), inside.right() + 1 - client.width())));
    client.moveTop(std::clamp(client.top(), inside.top(),
                              std::max(inside.top(), inside.bottom() + 1 - client.height())));
    return client;
}

QRect ScreenFit::centred(QSize client, const QRect& room, const QMargins& frame) {
    QRect framed(QPoint(), fitted(client, room, frame).grownBy(frame));
    framed.moveCenter(room.center());
    return placed(framed.marginsRemoved(frame), room, frame);
}

QMargins ScreenFit::frameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle != nullptr && window.isVisible()) {
        return handle->frameMargins();
    }
    return {0, kTitleBarAllowance, 0, 0};
}

QRect ScreenFit::roomOf(const QWidget& window) {
    // The screen under the window's centre comes first, then the window's own screen; with
    // neither, the room is an empty rectangle.
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (screen == nullptr) {
        screen = window.screen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace quillark::ui
