/*
 * Lays out a title and a wrapping detail in a column that takes all spare width, with a check box
 * on the right acting as the switch. The check box's toggled signal is passed on as the row's own
 * toggled signal, so listeners connect to the row and never to the check box. isOn and setOn read
 * and write the check box directly.
 */
#include "ui/onboarding/SwitchRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/TextStyles.h"

namespace quillark::ui {

SwitchRow::SwitchRow(const QString& title, const QString& detail, bool isOn, QWidget* parent)
    : QWidget(parent), toggle_(new QCheckBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    QFont medium = TextStyles::font(13, FontDesign::standard);
    medium.setWeight(QFont::Medium);
    titleLabel->setFont(medium);
    auto* detailLabel = new QLabel(detail, this);
    detailLabel->setFont(TextStyles::font(11, FontDesign::standard));
    TextStyles::setSecondary(detailLabel);
    detailLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    toggle_->setAccessibleName(title);
    // The initial state is set before the connection below, so building a row with isOn true does
    // not emit toggled to any listener.
    toggle_->setChecked(isOn);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    connect(toggle_, &QCheckBox::toggled, this, &SwitchRow::toggled);
}

bool SwitchRow::isOn() const {
    return toggle_->isChecked();
}

// Goes through the check box, so a real change is passed on as this row's toggled signal; setting
// the same value again emits nothing.
void SwitchRow::setOn(bool on) {
    toggle_->setChecked(on);
}

}  // namespace quillark::ui
