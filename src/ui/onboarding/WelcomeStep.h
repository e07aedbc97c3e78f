#pragma once

#include <QWidget>

namespace quillark::ui {

// The first page: the application's icon, name and tagline, three features
// and a note on privacy.
class WelcomeStep : public QWidget {
  public:
    static const QString privacyNote;

    explicit WelcomeStep(QWidget* parent = nullptr);
};

}  // namespace quillark::ui
