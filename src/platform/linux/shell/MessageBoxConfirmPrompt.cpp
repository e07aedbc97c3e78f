/*
 * Shows the request as a modal warning box and answers whether the user chose its confirming
 * button. A destructive request gives that button the destructive role and puts the default on
 * Cancel instead, so Return cancels. Escape always picks Cancel.
 */
#include "platform/linux/shell/MessageBoxConfirmPrompt.h"

#include <QMessageBox>
#include <QPushButton>

namespace quillark {

bool MessageBoxConfirmPrompt::confirm(const ConfirmRequest& request) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle("Quillark");
    box.setText(QString::fromStdString(request.message));
    box.setInformativeText(QString::fromStdString(request.informativeText));
    QPushButton* confirmButton =
        box.addButton(QString::fromStdString(request.confirmTitle),
                      request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancelButton =
        box.addButton(QString::fromStdString(request.cancelTitle), QMessageBox::RejectRole);
    // Return right after the box opens must never destroy anything.
    box.setDefaultButton(request.destructive ? cancelButton : confirmButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    // Any way of closing other than the confirming button, Escape included, answers false.
    return box.clickedButton() == confirmButton;
}

}  // namespace quillark
