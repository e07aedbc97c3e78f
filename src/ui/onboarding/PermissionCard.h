#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ui/onboarding/CardFrame.h"

class QLabel;
class QHBoxLayout;
class QPushButton;

namespace quillark::ui {

// A card that says whether a permission is granted: a green check when it
// is, else the permission's symbol; a title, a detail and the buttons that
// lead to granting it.
class PermissionCard : public CardFrame {
    Q_OBJECT

  public:
    struct Action {
        QString title;
        bool prominent = false;
        std::function<void()> run;
    };
    struct Content {
        std::string symbol;
        bool granted = false;
        QString title;
        QString detail;
        std::vector<Action> actions;
    };

    explicit PermissionCard(QWidget* parent = nullptr);

    void present(const Content& content);

    bool granted() const { return granted_; }
    QString title() const;
    QString detail() const;
    QString iconSymbol() const;
    std::vector<QPushButton*> buttons() const;

  private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* detail_;
    QWidget* actionsBox_;
    QHBoxLayout* actions_;
    bool granted_ = false;
};

}  // namespace quillark::ui
