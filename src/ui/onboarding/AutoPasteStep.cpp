/*
 * Builds the auto-paste onboarding page as a title, a permission card and a note stacked at the
 * top, and keeps the card matched to whether XTest-driven paste is available. The constructor
 * fills the card once through setTrusted, and callers call setTrusted again to swap its content.
 * cardContent is static, so the card for either state can be built without a widget.
 */
#include "ui/onboarding/AutoPasteStep.h"

#include <QVBoxLayout>

#include "ui/onboarding/InfoNote.h"
#include "ui/onboarding/StepTitle.h"

namespace quillark::ui {

const QString AutoPasteStep::subtitle = QStringLiteral(
    "Quillark pastes the clip you choose right into the app you were in, by pressing Ctrl+V "
    "for you through the X server's XTest extension. It's optional: without it, Quillark "
    "copies the clip and you press Ctrl+V.");
const QString AutoPasteStep::footnote = QStringLiteral(
    "Quillark uses it only to press Ctrl+V for you after you pick a clip. There is nothing to "
    "allow: XTest is part of the X server, and the General tab of Settings shows whether it is "
    "there.");

AutoPasteStep::AutoPasteStep(bool trusted, QWidget* parent)
    : QWidget(parent), card_(new PermissionCard(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    layout->addWidget(new StepTitle(QStringLiteral("Paste in one step"), subtitle, this));
    layout->addWidget(card_);
    layout->addWidget(new InfoNote(footnote, this));
    // The stretch takes the leftover height, so the title, card and note stay at the top of the
    // page.
    layout->addStretch(1);
    setTrusted(trusted);
}

void AutoPasteStep::setTrusted(bool trusted) {
    card_->present(cardContent(trusted));
}

// Both states use the same symbol and an empty action list, so the card never shows a button; only
// the granted flag and the texts differ.
PermissionCard::Content AutoPasteStep::cardContent(bool trusted) {
    if (trusted) {
        return {"hand.point.up.left",
                true,
                QStringLiteral("Auto-paste is on"),
                QStringLiteral("Return in the search panel pastes into the app you were using. "
                               "On X11 this needs no permission."),
                {}};
    }
    return {"hand.point.up.left",
            false,
            QStringLiteral("Auto-paste is off"),
            QStringLiteral("The X server does not offer the XTest extension, which Quillark "
                           "needs to press keys for you. Choosing a clip copies it, and you "
                           "press Ctrl+V."),
            {}};
}

}  // namespace quillark::ui
