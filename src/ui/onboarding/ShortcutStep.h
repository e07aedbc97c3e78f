#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "ui/onboarding/OnboardingState.h"

class QLabel;
class QVBoxLayout;

namespace quillark::ui {

class ShortcutRecorder;

// The shortcut page: the Smart Search shortcut as key caps, a recorder to
// change it, the live test, and the keys of the search panel. Its shortcut
// starts from the stored one each time the page is built.
class ShortcutStep : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* worked = "That's it. It works from any app.";

    explicit ShortcutStep(OnboardingState& state, QWidget* parent = nullptr);

    // The recorder's change callback: the new shortcut in key-sequence
    // notation, absent when cleared.
    void shortcutChanged(std::optional<std::string> shortcut);

    const std::optional<std::string>& shortcut() const { return shortcut_; }
    QString testLine() const;
    ShortcutRecorder* recorder() const { return recorder_; }
    QWidget* shortcutView() const { return shortcutView_; }

  private:
    void showShortcut();
    void showTestLine();
    QWidget* searchPanelTips();

    OnboardingState& state_;
    std::optional<std::string> shortcut_;
    QVBoxLayout* shortcutBox_;
    QWidget* shortcutView_ = nullptr;
    ShortcutRecorder* recorder_;
    QLabel* testLine_;
};

}  // namespace quillark::ui
