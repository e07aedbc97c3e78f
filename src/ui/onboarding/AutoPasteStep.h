#pragma once

#include <QWidget>

#include "ui/onboarding/PermissionCard.h"

namespace quillark::ui {

// The auto-paste page: Quillark presses Ctrl+V for the user through XTest,
// and a card says whether it can. X11 asks no permission for it, so the card
// offers nothing to press.
class AutoPasteStep : public QWidget {
    Q_OBJECT

  public:
    static const QString subtitle;
    static const QString footnote;

    AutoPasteStep(bool trusted, QWidget* parent = nullptr);

    static PermissionCard::Content cardContent(bool trusted);
    void setTrusted(bool trusted);
    PermissionCard* card() const { return card_; }

  private:
    PermissionCard* card_;
};

}  // namespace quillark::ui
