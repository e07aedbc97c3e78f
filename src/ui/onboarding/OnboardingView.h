#pragma once

#include <QWidget>

#include "ui/onboarding/OnboardingState.h"

class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace quillark::ui {

class DownloadStatus;
class StepDots;

// The whole content of the onboarding window: a faint accent band at the
// top, the current step, and a bottom bar with the step dots, the model
// download status, "Back" and the primary button. It runs the permission
// poll while it is shown.
class OnboardingView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int headerHeight = 260;
    static constexpr int barHeight = 64;

    explicit OnboardingView(OnboardingState& state, QWidget* parent = nullptr);
    ~OnboardingView() override;

    static QString primaryTitle(OnboardingState::Step step, int accessBehavior,
                                bool autoPasteTrusted);

    QWidget* stepView() const { return stepView_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* backButton() const { return back_; }
    StepDots* stepDots() const { return dots_; }
    DownloadStatus* downloadStatus() const { return download_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* bottomBar();
    QWidget* makeStepView();
    void showStep();
    void keepReturnForPrimary();
    void refreshBar();

    OnboardingState& state_;
    QVBoxLayout* stepArea_;
    QWidget* stepView_ = nullptr;
    StepDots* dots_ = nullptr;
    DownloadStatus* download_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* primary_ = nullptr;
    QSpacerItem* stretch_ = nullptr;
};

}  // namespace quillark::ui
