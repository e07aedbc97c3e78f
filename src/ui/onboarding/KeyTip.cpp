/*
 * Builds a row with key caps at size 11 in a 66-pixel column and the description beside them, so
 * the texts of stacked tips line up.
 */
#include "ui/onboarding/KeyTip.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/common/TextStyles.h"
#include "ui/onboarding/Keycaps.h"

namespace quillark::ui {

KeyTip::KeyTip(const QStringList& caps, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* column = new QWidget(this);
    column->setFixedWidth(66);
    auto* columnLayout = new QHBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(new Keycaps(caps, 11, column), 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch holds the caps at the left when they are narrower than the column.
    columnLayout->addStretch(1);
    auto* label = new QLabel(text, this);
    label->setFont(TextStyles::font(12, FontDesign::standard));
    row->addWidget(column, 0, Qt::AlignVCenter);
    row->addWidget(label, 1, Qt::AlignVCenter);
}

}  // namespace quillark::ui
