#pragma once

#include <QWidget>

namespace quillark::ui {

// A small determinate circular progress indicator: a faint track and an arc
// in the accent colour for the part done.
class ProgressRing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)

  public:
    explicit ProgressRing(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to 0...1.
    void setValue(double value);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double value_ = 0;
};

}  // namespace quillark::ui
