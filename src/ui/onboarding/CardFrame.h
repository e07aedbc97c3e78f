#pragma once

#include <QWidget>

namespace quillark::ui {

// A rounded rectangle tinted with the text colour at a low opacity, with an
// optional hairline border: the backdrop of the onboarding cards and key caps.
class CardFrame : public QWidget {
  public:
    explicit CardFrame(double radius = 12, double fillOpacity = 0.04, double borderOpacity = 0,
                       QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double radius_;
    double fillOpacity_;
    double borderOpacity_;
};

}  // namespace quillark::ui
