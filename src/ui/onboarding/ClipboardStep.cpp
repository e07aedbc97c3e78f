/*
 * Builds the clipboard onboarding page and keeps its permission card matched to the model's
 * pasteboard access behaviour. The constructor lays out the title, card and note, subscribes
 * refresh to accessBehaviorChanged and calls refresh once, so the card is right from the start and
 * after each change. cardContent maps a behaviour value to card texts and buttons. The buttons
 * call the static requestAccess, which reads the clipboard and then re-reads the behaviour, or
 * openPasteboardPrivacySettings, which opens the model's privacy URL.
 */
#include "ui/onboarding/ClipboardStep.h"

#include <QVBoxLayout>

#include "ui/onboarding/InfoNote.h"
#include "ui/onboarding/StepTitle.h"

namespace quillark::ui {

const QString ClipboardStep::subtitle = QStringLiteral(
    "Quillark reads the clipboard each time you copy, to keep it in your history. On Linux "
    "apps may read the clipboard without asking, so there is nothing to allow.");
const QString ClipboardStep::helpNote = QStringLiteral(
    "Quillark only reads the clipboard: it skips password managers and anything an app marks "
    "as private, and nothing leaves your computer.");

ClipboardStep::ClipboardStep(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), card_(new PermissionCard(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    layout->addWidget(
        new StepTitle(QStringLiteral("Let Quillark see what you copy"), subtitle, this));
    layout->addWidget(card_);
    layout->addWidget(new InfoNote(helpNote, this));
    layout->addStretch(1);
    // With this widget as the context object, Qt drops the connection when the page is deleted.
    connect(&model_, &AppModel::accessBehaviorChanged, this, &ClipboardStep::refresh);
    refresh();
}

void ClipboardStep::refresh() {
    card_->present(cardContent(model_.accessBehavior(), model_));
}

PermissionCard::Content ClipboardStep::cardContent(int accessBehavior, AppModel& model) {
    // The lambdas hold model by reference, so a card's buttons rely on the model outliving the
    // card.
    const PermissionCard::Action openSettings{QStringLiteral("Open Privacy Settings…"), true,
                                              [&model] { openPasteboardPrivacySettings(model); }};
    PermissionCard::Content card{"doc.on.clipboard", false, {}, {}, {}};
    switch (accessBehavior) {
        case PasteboardAccess::alwaysAllow:
            card.granted = true;
            card.title = QStringLiteral("Quillark can read the clipboard");
            card.detail = QStringLiteral("Copy anything and it shows up in your history.");
            break;
        case PasteboardAccess::askEachTime:
            card.title = QStringLiteral("The desktop asks every time");
            card.detail = QStringLiteral(
                "Quillark would prompt you on every copy. Set it to Allow in the desktop's "
                "privacy settings.");
            card.actions = {openSettings};
            break;
        case PasteboardAccess::alwaysDeny:
            card.title = QStringLiteral("Clipboard access is turned off");
            card.detail = QStringLiteral(
                "Quillark can't capture anything until you allow it in the desktop's privacy "
                "settings.");
            card.actions = {openSettings};
            break;
        // Only notDetermined adds an Allow button, ahead of a copy of the settings action with its
        // flag set to false. Any other unlisted value gets the settings action alone.
        default:
            card.title = QStringLiteral("Not allowed yet");
            card.detail = QStringLiteral(
                "The desktop will ask the first time Quillark reads the clipboard. Choose Allow.");
            if (accessBehavior == PasteboardAccess::notDetermined) {
                card.actions = {{QStringLiteral("Allow Clipboard Access"), true,
                                 [&model] { requestAccess(model); }},
                                {openSettings.title, false, openSettings.run}};
            } else {
                card.actions = {openSettings};
            }
            break;
    }
    return card;
}

void ClipboardStep::requestAccess(AppModel& model) {
    // Where reading needs a permission, this first read makes the system ask.
    (void)model.platform().pasteboard.data(PasteboardType::string);
    // Re-reading afterwards picks up whatever the read changed.
    model.refreshAccessBehavior();
}

void ClipboardStep::openPasteboardPrivacySettings(AppModel& model) {
    (void)model.platform().workspace.openURL(AppModel::pasteboardPrivacyURL());
}

}  // namespace quillark::ui
