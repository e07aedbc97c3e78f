#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace quillark::ui {

// The settings window's confirmation of an action that destroys data: a
// question, a message, one destructive button that repeats the action's verb
// and Cancel. Modal to its window only and never waited for: `confirmed` runs
// when the user presses the destructive button; any other way out does nothing.
class ConfirmationDialog {
  public:
    static QMessageBox* ask(QWidget* parent, const QString& question, const QString& message,
                            const QString& action, std::function<void()> confirmed);
};

}  // namespace quillark::ui
