#pragma once

#include <QWidget>

#include "ui/onboarding/OnboardingState.h"

class QLabel;

namespace quillark::ui {

class SwitchRow;

// The last page: setup is done, whether Smart search is usable yet, the
// launch-at-login choice, and where Quillark lives.
class ReadyStep : public QWidget {
    Q_OBJECT

  public:
    explicit ReadyStep(OnboardingState& state, QWidget* parent = nullptr);

    // The paragraph under the title, built from the model and the stored
    // Smart Search shortcut as they are now.
    static QString bodyText(AppModel& model, const ShortcutRegistry& shortcuts);
    static QString progressSuffix(double fraction);

    QString body() const;
    SwitchRow* launchSwitch() const { return switch_; }

  private:
    void refresh();

    OnboardingState& state_;
    QLabel* body_;
    SwitchRow* switch_;
};

}  // namespace quillark::ui
