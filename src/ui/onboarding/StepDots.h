#pragma once

#include <QWidget>

namespace quillark::ui {

// A row of small dots, the current step's darker; one accessible element
// that reads "Step 2 of 5".
class StepDots : public QWidget {
  public:
    StepDots(int current, int count, QWidget* parent = nullptr);

    void setCurrent(int current);
    int current() const { return current_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int current_;
    int count_;
};

}  // namespace quillark::ui
