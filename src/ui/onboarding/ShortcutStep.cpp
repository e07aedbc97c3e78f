/*
 * Builds the shortcut page: a title, a holder layout (shortcutBox_) for the current shortcut's
 * view, a row with the recorder, a test line, and a card of search-panel keys. shortcut_ starts
 * from the registry's quickSearch entry. Each recorded change goes through shortcutChanged, which
 * replaces shortcut_ and then rebuilds the shortcut view and the test line. The test line also
 * redraws when OnboardingState emits hotkeyWorkedChanged. Once hotkeyWorked is true, the line
 * shows the success text whatever shortcut_ holds.
 */
#include "ui/onboarding/ShortcutStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/KeyNames.h"
#include "store/ShortcutNames.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/onboarding/CardFrame.h"
#include "ui/onboarding/KeyTip.h"
#include "ui/onboarding/Keycaps.h"
#include "ui/onboarding/KeycapsForShortcut.h"
#include "ui/onboarding/StepTitle.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark::ui {

namespace {

// Standard-design font at a point size and weight; the page's labels differ only in these two
// values.
QFont sized(int size, QFont::Weight weight = QFont::Normal) {
    QFont font = TextStyles::font(size, FontDesign::standard);
    font.setWeight(weight);
    return font;
}

}  // namespace

ShortcutStep::ShortcutStep(OnboardingState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      shortcut_(state.services().shortcuts.shortcut(shortcuts::quickSearch)),
      shortcutBox_(new QVBoxLayout),
      recorder_(new ShortcutRecorder(state.services().shortcuts,
                                     std::string(shortcuts::quickSearch),
                                     QStringLiteral("Smart Search"), this)),
      testLine_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StepTitle(
        QStringLiteral("Open Quillark from anywhere"),
        QStringLiteral(
            "Press the shortcut in any app, describe what you copied, and press Return."),
        this));
    layout->addSpacing(34);
    shortcutBox_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(shortcutBox_);

    layout->addSpacing(12);
    auto* change = new QHBoxLayout;
    change->setSpacing(8);
    auto* changeLabel = new QLabel(QStringLiteral("Change:"), this);
    changeLabel->setFont(sized(12));
    TextStyles::setSecondary(changeLabel);
    recorder_->refuseChordOf(std::string(shortcuts::pauseCapture), QStringLiteral("Pause capture"));
    change->addStretch(1);
    change->addWidget(changeLabel, 0, Qt::AlignTop);
    recorder_->levelWithField(changeLabel);
    change->addWidget(recorder_);
    change->addStretch(1);
    layout->addLayout(change);

    layout->addSpacing(16);
    testLine_->setFont(sized(13, QFont::Medium));
    testLine_->setAlignment(Qt::AlignCenter);
    layout->addWidget(testLine_);
    layout->addSpacing(30);
    layout->addWidget(searchPanelTips(), 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(recorder_, &ShortcutRecorder::shortcutRecorded, this, [this](const QString& text) {
        // An empty recorded text means the shortcut was cleared. It maps to nullopt, so the page
        // shows "No shortcut" and hides the test line unless the hotkey has already worked.
        shortcutChanged(text.isEmpty() ? std::nullopt : std::optional(text.toStdString()));
    });
    connect(&state_, &OnboardingState::hotkeyWorkedChanged, this, &ShortcutStep::showTestLine);
    showShortcut();
    showTestLine();
}

void ShortcutStep::shortcutChanged(std::optional<std::string> shortcut) {
    shortcut_ = std::move(shortcut);
    showShortcut();
    showTestLine();
}

QString ShortcutStep::testLine() const {
    return testLine_->isHidden() ? QString() : testLine_->accessibleName();
}

void ShortcutStep::showShortcut() {
    // On the first call shortcutView_ is null and the delete does nothing. Deleting the old view
    // also takes it out of shortcutBox_, so the holder only ever shows one view.
    delete shortcutView_;
    if (shortcut_) {
        auto* box = new CardFrame(12, 0.04, 0, this);
        auto* padding = new QHBoxLayout(box);
        padding->setContentsMargins(10, 10, 10, 10);
        padding->addWidget(
            new Keycaps(keycapsForShortcut(QString::fromStdString(*shortcut_)), 20, box));
        shortcutView_ = box;
    } else {
        auto* none = new QLabel(QStringLiteral("No shortcut"), this);
        none->setFont(sized(16));
        TextStyles::setSecondary(none);
        shortcutView_ = none;
    }
    // Aligned items keep their size hint, so the caps card stays its natural width and is centred.
    shortcutBox_->addWidget(shortcutView_, 0, Qt::AlignHCenter);
}

void ShortcutStep::showTestLine() {
    // A fresh copy of the page's palette. The non-success branch sets it back on the label, which
    // undoes the success colour from an earlier call.
    QPalette palette = this->palette();
    if (state_.hotkeyWorked()) {
        // The visible text carries a leading check mark, but the accessible name holds only the
        // sentence; testLine() returns that name, so it equals worked without the mark.
        testLine_->setText(QStringLiteral("✔ ") + QString::fromUtf8(worked));
        testLine_->setAccessibleName(QString::fromUtf8(worked));
        testLine_->setProperty(SymbolIcons::kProperty, QStringLiteral("checkmark.circle.fill"));
        palette.setColor(QPalette::WindowText, QColor(0x28, 0xa7, 0x45));
        testLine_->setPalette(palette);
        testLine_->setHidden(false);
        return;
    }
    // Clears the symbol property set in the success branch, so a label that once showed success
    // loses its icon tag.
    testLine_->setProperty(SymbolIcons::kProperty, QString());
    testLine_->setPalette(palette);
    TextStyles::setSecondary(testLine_);
    // A present shortcut becomes a "Try it now" prompt. shortcutDisplayText turns the stored
    // notation into the text shown to the user.
    if (shortcut_) {
        const QString text = QStringLiteral("Try it now: press ") +
                             QString::fromStdString(shortcutDisplayText(*shortcut_)) +
                             QStringLiteral(".");
        testLine_->setText(text);
        testLine_->setAccessibleName(text);
        testLine_->setHidden(false);
    } else {
        testLine_->clear();
        // Hidden, so testLine() returns an empty QString in this case.
        testLine_->setHidden(true);
    }
}

// A card of at most 340 in width. Each KeyTip pairs a list of key labels, drawn in the given
// order, with what those keys do in the search panel.
QWidget* ShortcutStep::searchPanelTips() {
    auto* box = new CardFrame(12, 0.04, 0, this);
    box->setMaximumWidth(340);
    auto* tips = new QVBoxLayout(box);
    tips->setContentsMargins(18, 18, 18, 18);
    tips->setSpacing(9);
    auto* heading = new QLabel(QStringLiteral("IN THE SEARCH PANEL"), box);
    QFont font = sized(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    TextStyles::setSecondary(heading);
    tips->addWidget(heading);
    tips->addWidget(new KeyTip({QStringLiteral("↩")}, QStringLiteral("Paste the clip"), box));
    tips->addWidget(new KeyTip({QStringLiteral("↑"), QStringLiteral("↓")},
                               QStringLiteral("Move between results"), box));
    tips->addWidget(new KeyTip({QStringLiteral("Ctrl"), QStringLiteral("P")},
                               QStringLiteral("Pin it, so it's never cleared"), box));
    tips->addWidget(new KeyTip({QStringLiteral("Ctrl"), QStringLiteral("⌫")},
                               QStringLiteral("Delete it"), box));
    tips->addWidget(new KeyTip({QStringLiteral("Esc")}, QStringLiteral("Close"), box));
    return box;
}

}  // namespace quillark::ui
