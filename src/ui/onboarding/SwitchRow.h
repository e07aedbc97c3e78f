#pragma once

#include <QWidget>

class QCheckBox;

namespace quillark::ui {

// A title and a wrapping detail beside a switch; the switch is named by the
// title for accessibility.
class SwitchRow : public QWidget {
    Q_OBJECT

  public:
    SwitchRow(const QString& title, const QString& detail, bool isOn, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QCheckBox* toggle() const { return toggle_; }

  signals:
    void toggled(bool on);

  private:
    QCheckBox* toggle_;
};

}  // namespace quillark::ui
