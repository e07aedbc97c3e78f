#include "ui/settings/ProgressRing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quillark::ui {

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Progress"));
}

void ProgressRing::setValue(double value) {
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (clamped == value_) {
        return;
    }
    value_ = clamped;
    setAccessibleDescription(tr("%1 percent").arg(static_cast<int>(value_ * 100)));
    update();
}

QSize ProgressRing::sizeHint() const {
    return {16, 16};
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2.5;
    const qreal side = std::min(width(), height()) - pen;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(circle);
    if (value_ > 0) {
        painter.setPen(
            QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
        // From twelve o'clock, clockwise; Qt counts sixteenths of a degree anticlockwise.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(value_ * 360 * 16));
    }
}

}  // namespace quillark::ui
