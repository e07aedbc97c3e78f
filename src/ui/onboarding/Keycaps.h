#pragma once

#include <QStringList>
#include <QWidget>

namespace quillark::ui {

// A row of drawn key caps; every measure follows the caps' font size. For
// accessibility the row is one element named by its caps.
class Keycaps : public QWidget {
  public:
    Keycaps(const QStringList& caps, double size, QWidget* parent = nullptr);

    const QStringList& caps() const { return caps_; }

  private:
    QStringList caps_;
};

}  // namespace quillark::ui
