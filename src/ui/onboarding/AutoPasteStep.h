#pragma once

#include <QWidget>

#include "platform/AccessibilityTrust.h"
#include "ui/onboarding/PermissionCard.h"

namespace quillark::ui {

// The auto-paste page: Quillark presses Ctrl+V for the user through XTest,
// and a card says whether it can.
class AutoPasteStep : public QWidget {
    Q_OBJECT

  public:
    static const QString subtitle;
    static const QString footnote;

    AutoPasteStep(bool trusted, AccessibilityTrust& trust, QWidget* parent = nullptr);

    static PermissionCard::Content cardContent(bool trusted, AccessibilityTrust& trust);
    void setTrusted(bool trusted);
    PermissionCard* card() const { return card_; }

  private:
    AccessibilityTrust& trust_;
    PermissionCard* card_;
};

}  // namespace quillark::ui
