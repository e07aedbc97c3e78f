#include "ui/onboarding/OnboardingWindow.h"

#include <QCloseEvent>

namespace quillark::ui {

OnboardingWindow::OnboardingWindow(std::function<void()> willClose)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      willClose_(std::move(willClose)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    // Not QDialog's own: it would reject, which here keeps the window open.
    event->accept();
    if (willClose_) {
        const auto willClose = std::exchange(willClose_, nullptr);
        willClose();
    }
}

}  // namespace quillark::ui
