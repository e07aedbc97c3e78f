#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "model/AppModel.h"
#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/OnboardingState.h"

namespace quillark::ui {

class OnboardingWindow;

// Owns the onboarding window and its state. `show` makes the window on the
// first call and brings it forward on every call; when the window closes the
// hotkey tester goes, the view goes (which ends the permission poll), the
// window is let go and `closed` is called last.
class OnboardingController : public QObject {
    Q_OBJECT

  public:
    static constexpr int width = 680;
    static constexpr int height = 600;

    OnboardingController(AppModel& model, OnboardingServices services,
                         std::function<void()> closed);
    ~OnboardingController() override;

    OnboardingState& state() { return state_; }
    QWidget* window() const;
    void show();

  private:
    void createWindow();
    void windowWillClose();

    OnboardingState state_;
    std::function<void()> closed_;
    QPointer<OnboardingWindow> window_;
};

}  // namespace quillark::ui
