/*
 * Draws a row of key caps. Each cap is a CardFrame holding a centred label, and every radius,
 * margin, gap and minimum width is a fraction of the font size. The row's accessible name joins
 * the cap texts with spaces.
 */
#include "ui/onboarding/Keycaps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "ui/common/TextStyles.h"
#include "ui/onboarding/CardFrame.h"

namespace quillark::ui {

namespace {

int px(double value) {
    return static_cast<int>(std::lround(value));
}

QWidget* cap(const QString& text, double size, QWidget* parent) {
    auto* frame = new CardFrame(size * 0.42, 0.07, 0.14, parent);
    auto* layout = new QHBoxLayout(frame);
    // At size 11 the margins round to 5 across and 3 down, the radius is 4.62, and the label is at
    // least 18 pixels wide.
    layout->setContentsMargins(px(size * 0.45), px(size * 0.28), px(size * 0.45), px(size * 0.28));
    auto* label = new QLabel(text, frame);
    QFont font = TextStyles::font(px(size), FontDesign::standard);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(px(size * 1.6));
    layout->addWidget(label);
    return frame;
}

}  // namespace

Keycaps::Keycaps(const QStringList& caps, double size, QWidget* parent)
    : QWidget(parent), caps_(caps) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(size * 0.3));
    for (const QString& text : caps) {
        row->addWidget(cap(text, size, this), 0, Qt::AlignVCenter);
    }
    setAccessibleName(caps.join(QLatin1Char(' ')));
}

}  // namespace quillark::ui
