#pragma once

#include <QDialog>
#include <functional>

namespace quillark::ui {

// The onboarding window. A dialog, because only a dialog presses its
// default button on Return; Escape does not close it (only its close button
// does), and `willClose` runs when it closes.
class OnboardingWindow : public QDialog {
  public:
    explicit OnboardingWindow(std::function<void()> willClose);

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> willClose_;
};

}  // namespace quillark::ui
