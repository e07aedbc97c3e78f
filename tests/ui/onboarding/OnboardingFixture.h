#pragma once

#include <QCoreApplication>
#include <QPushButton>
#include <memory>

#include "model/ModelFixture.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeShortcutRegistry.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/onboarding/OnboardingView.h"

namespace quillark::test {

// An onboarding controller over a started model, the fake platform, a fake
// shortcut registry and a fake login item.
class OnboardingFixture : public ModelFixture {
  protected:
    // A closed window goes later; it must go while the fakes it uses live.
    ~OnboardingFixture() override {
        controller_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ui::OnboardingController& controller() {
        if (!controller_) {
            if (!model) {
                started();
            }
            controller_ = std::make_unique<ui::OnboardingController>(
                *model, ui::OnboardingServices{shortcuts, loginItem}, [this] { ++closedCalls; });
        }
        return *controller_;
    }
    ui::OnboardingState& state() { return controller().state(); }
    ui::OnboardingView* view() {
        QWidget* window = controller().window();
        return window ? window->findChild<ui::OnboardingView*>() : nullptr;
    }
    ui::OnboardingView& shown() {
        controller().show();
        return *view();
    }
    void goTo(ui::OnboardingState::Step step) {
        while (state().step() != step) {
            state().next();
        }
    }
    template <typename T>
    T* stepAs() {
        return qobject_cast<T*>(view()->stepView());
    }

    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    int closedCalls = 0;
    std::unique_ptr<ui::OnboardingController> controller_;
};

}  // namespace quillark::test
