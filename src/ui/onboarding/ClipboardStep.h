#pragma once

#include <QWidget>

#include "model/AppModel.h"
#include "ui/onboarding/PermissionCard.h"

namespace quillark::ui {

// The clipboard page: why Quillark reads the clipboard and, on a card, whether
// it may. On Linux any client may read the clipboard, so the card shows the
// granted state; the other states come from a platform that asks.
class ClipboardStep : public QWidget {
    Q_OBJECT

  public:
    static const QString subtitle;
    static const QString helpNote;

    explicit ClipboardStep(AppModel& model, QWidget* parent = nullptr);

    // The card for a pasteboard access behaviour; the actions act on `model`.
    static PermissionCard::Content cardContent(int accessBehavior, AppModel& model);
    static void requestAccess(AppModel& model);
    static void openPasteboardPrivacySettings(AppModel& model);

    PermissionCard* card() const { return card_; }

  private:
    void refresh();

    AppModel& model_;
    PermissionCard* card_;
};

}  // namespace quillark::ui
