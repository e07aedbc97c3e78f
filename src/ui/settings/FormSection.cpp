#include "ui/settings/FormSection.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/TextStyles.h"

namespace quillark::ui {

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent),
      header_(new QLabel(header, this)),
      box_(new QFrame(this)),
      rows_(new QGridLayout(box_)),
      footer_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(header_);
    layout->addWidget(box_);
    layout->addWidget(footer_);

    TextStyles::apply(header_, TextStyle::headline);
    header_->setVisible(!header.isEmpty());
    box_->setFrameShape(QFrame::StyledPanel);
    box_->setAutoFillBackground(true);
    box_->setBackgroundRole(QPalette::Base);
    rows_->setContentsMargins(12, 10, 12, 10);
    rows_->setHorizontalSpacing(12);
    rows_->setVerticalSpacing(10);
    rows_->setColumnStretch(1, 1);
    TextStyles::apply(footer_, TextStyle::caption);
    TextStyles::setSecondary(footer_);
    footer_->setWordWrap(true);
    footer_->hide();
}

QLabel* FormSection::addRow(const QString& label, QWidget* field, Qt::Alignment labelPlace) {
    auto* name = new QLabel(label, box_);
    name->setBuddy(field);
    if (field->accessibleName().isEmpty()) {
        QString accessible = label;
        if (accessible.endsWith(':')) {
            accessible.chop(1);
        }
        field->setAccessibleName(accessible);
    }
    const int row = rowCount_++;
    rows_->addWidget(name, row, 0, Qt::AlignLeft | labelPlace);
    rows_->addWidget(field, row, 1, Qt::AlignVCenter);
    return name;
}

void FormSection::addRow(QWidget* wide) {
    rows_->addWidget(wide, rowCount_++, 0, 1, 2);
}

void FormSection::setFooter(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

}  // namespace quillark::ui
