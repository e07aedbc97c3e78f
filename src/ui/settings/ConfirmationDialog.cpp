#include "ui/settings/ConfirmationDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace quillark::ui {

QMessageBox* ConfirmationDialog::ask(QWidget* parent, const QString& question,
                                     const QString& message, const QString& action,
                                     std::function<void()> confirmed) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(message);
    QPushButton* destroy = box->addButton(action, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [destroy, confirmed = std::move(confirmed)](QAbstractButton* clicked) {
                         if (clicked == destroy) {
                             confirmed();
                         }
                     });
    box->open();
    return box;
}

}  // namespace quillark::ui
