/*
 * Paints count_ dots of a fixed 6-pixel size in a single row, using the text colour at two
 * opacities so the current step stands out. It keeps its accessible name in step with the current
 * index. The widget's size is fixed from sizeHint when it is built.
 */
#include "ui/onboarding/StepDots.h"

#include <QPainter>

namespace quillark::ui {

namespace {
constexpr int dot = 6;
constexpr int gap = 6;
}  // namespace

StepDots::StepDots(int current, int count, QWidget* parent)
    : QWidget(parent), current_(-1), count_(count) {
    setFixedSize(sizeHint());
    setCurrent(current);
}

void StepDots::setCurrent(int current) {
    if (current == current_) {
        return;
    }
    current_ = current;
    // The index counts from zero but reads from one: current 1 with count 5 reads "Step 2 of 5".
    setAccessibleName(tr("Step %1 of %2").arg(current_ + 1).arg(count_));
    update();
}

QSize StepDots::sizeHint() const {
    // Dots plus the gaps between them: 5 dots make 5×6 + 4×6 = 54 wide and 6 high.
    return {count_ * dot + (count_ - 1) * gap, dot};
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(i == current_ ? 0.55F : 0.15F);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(i * (dot + gap), (height() - dot) / 2.0, dot, dot));
    }
}

}  // namespace quillark::ui
