#pragma once

#include <QComboBox>

namespace quillark::ui {

// A pop-up button whose value changes only by a deliberate choice: a pick
// from its open list, or Return after moving through it. A wheel notch over
// it, an arrow key or a typed letter while it is closed change nothing, so a
// setting that deletes clips is never changed in passing; nor does text an
// input method commits. Space, F4 and Alt+Down open the list.
class ChoicePicker : public QComboBox {
    Q_OBJECT

  public:
    explicit ChoicePicker(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace quillark::ui
