/*
 * Runs the onboarding flow. next and back move through allSteps by index, go sets the step and
 * installs the hotkey tester only on the shortcut step, and finish applies the launch-at-login
 * choice before calling close. The permission poll reschedules itself on the main executor until
 * cancelled, and each pass pushes fresh access and trust values into the model and into this
 * object.
 */
#include "ui/onboarding/OnboardingState.h"

#include <QPointer>

#include "ui/settings/LaunchAtLogin.h"

namespace quillark::ui {

OnboardingState::OnboardingState(AppModel& model, OnboardingServices services, QObject* parent)
    : QObject(parent), model_(model), services_(services) {}

OnboardingState::~OnboardingState() = default;

void OnboardingState::setLaunchAtLogin(bool value) {
    if (value != launchAtLogin_) {
        launchAtLogin_ = value;
        emit launchAtLoginChanged();
    }
}

void OnboardingState::next() {
    if (step_ == Step::ready) {
        finish();
        return;
    }
    if (step_ == Step::welcome) {
        // Leaving the welcome page is what counts as onboarded.
        model_.settings().setOnboarded(true);
        model_.enableSmartSearch();
    }
    // The ready step returned above, so the index here is at most 3 and the next step is at most
    // ready.
    go(allSteps[static_cast<std::size_t>(indexOf(step_) + 1)]);
}

void OnboardingState::back() {
    if (step_ != Step::welcome) {
        go(allSteps[static_cast<std::size_t>(indexOf(step_) - 1)]);
    }
}

void OnboardingState::go(Step target) {
    if (target != step_) {
        step_ = target;
        emit stepChanged();
    }
    // Calling go again on the shortcut step replaces the tester with a new one. The weak pointer
    // makes a tester that is kept past this object's life do nothing.
    if (target == Step::shortcut) {
        QPointer<OnboardingState> weak(this);
        hotkeyTester = [weak] {
            if (weak) {
                weak->markHotkeyWorked();
            }
        };
    } else {
        hotkeyTester = nullptr;
    }
}

void OnboardingState::finish() {
    const bool enabled = services_.loginItem.status() == LoginItem::Status::enabled;
    // Only a choice that differs from the current status touches the login item.
    if (launchAtLogin_ != enabled) {
        ui::setLaunchAtLogin(services_.loginItem, Logger(model_.platform().log, LogCategory::app),
                             launchAtLogin_);
    }
    // Calling a copy keeps the function alive even if closing replaces close.
    const auto closeWindow = close;
    closeWindow();
}

void OnboardingState::markHotkeyWorked() {
    if (!hotkeyWorked_) {
        hotkeyWorked_ = true;
        emit hotkeyWorkedChanged();
    }
}

void OnboardingState::startPermissionPoll() {
    if (!poll_.scheduled()) {
        pollOnce();
    }
}

void OnboardingState::stopPermissionPoll() {
    poll_.cancel();
}

void OnboardingState::pollOnce() {
    const PlatformServices& platform = model_.platform();
    const int behavior = platform.pasteboardAccess.accessBehavior();
    if (behavior != model_.accessBehavior()) {
        model_.setAccessBehavior(behavior);
    }
    setAutoPasteTrusted(platform.accessibility.isTrusted());
    poll_ = platform.main.schedule(pollInterval, [this] { pollOnce(); });
}

void OnboardingState::setAutoPasteTrusted(bool value) {
    if (value != autoPasteTrusted_) {
        autoPasteTrusted_ = value;
        emit autoPasteTrustedChanged();
    }
}

}  // namespace quillark::ui
