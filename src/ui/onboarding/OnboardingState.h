#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "model/AppModel.h"
#include "platform/Executor.h"
#include "ui/onboarding/OnboardingServices.h"

namespace quillark::ui {

// The onboarding window's model: which step is shown, the navigation between
// the steps, the live hotkey test, the launch-at-login choice, and the poll
// that keeps the permission cards current while the window is open. Each
// observed field signals only when its value changes. GUI thread only.
class OnboardingState : public QObject {
    Q_OBJECT

  public:
    enum class Step { welcome, clipboard, autoPaste, shortcut, ready };
    static constexpr std::array<Step, 5> allSteps = {Step::welcome, Step::clipboard,
                                                     Step::autoPaste, Step::shortcut, Step::ready};
    static constexpr std::chrono::milliseconds pollInterval{1000};
    static int indexOf(Step step) { return static_cast<int>(step); }

    OnboardingState(AppModel& model, OnboardingServices services, QObject* parent = nullptr);
    ~OnboardingState() override;

    Step step() const { return step_; }
    bool hotkeyWorked() const { return hotkeyWorked_; }
    bool autoPasteTrusted() const { return autoPasteTrusted_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool value);
    AppModel& model() const { return model_; }
    const OnboardingServices& services() const { return services_; }

    void next();
    void back();
    void go(Step target);
    void finish();
    void markHotkeyWorked();

    // The permission poll: one pass now, then one a second on the model's main
    // executor until stopped.
    void startPermissionPoll();
    void stopPermissionPoll();
    bool polling() const { return poll_.scheduled(); }

    // Closes the window; the controller replaces it when it makes one.
    std::function<void()> close = [] {};
    // Present only while the shortcut step is shown and the window is open.
    std::function<void()> hotkeyTester;

  signals:
    void stepChanged();
    void hotkeyWorkedChanged();
    void autoPasteTrustedChanged();
    void launchAtLoginChanged();

  private:
    void pollOnce();
    void setAutoPasteTrusted(bool value);

    AppModel& model_;
    OnboardingServices services_;
    Step step_ = Step::welcome;
    bool hotkeyWorked_ = false;
    bool autoPasteTrusted_ = false;
    bool launchAtLogin_ = true;
    ScheduledJob poll_;
};

}  // namespace quillark::ui
