#pragma once

#include <QWidget>

class QLabel;

namespace quillark::ui {

// A page heading with a wrapping subtitle under it, both leading-aligned.
class StepTitle : public QWidget {
  public:
    StepTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;

  private:
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace quillark::ui
