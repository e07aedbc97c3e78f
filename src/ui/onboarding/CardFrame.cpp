/*
 * Paints a rounded card in the palette's text colour at the given fill opacity, and outlines the
 * same path only when the border opacity is above zero.
 */
#include "ui/onboarding/CardFrame.h"

#include <QPainter>
#include <QPainterPath>

namespace quillark::ui {

CardFrame::CardFrame(double radius, double fillOpacity, double borderOpacity, QWidget* parent)
    : QWidget(parent), radius_(radius), fillOpacity_(fillOpacity), borderOpacity_(borderOpacity) {}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(static_cast<float>(fillOpacity_));
    // The 0.5 pen is centred on the path and reaches 0.25 outside it, so insetting by a quarter
    // pixel keeps the border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    painter.fillPath(path, fill);
    if (borderOpacity_ > 0) {
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(static_cast<float>(borderOpacity_));
        painter.setPen(QPen(line, 0.5));
        painter.drawPath(path);
    }
}

}  // namespace quillark::ui
