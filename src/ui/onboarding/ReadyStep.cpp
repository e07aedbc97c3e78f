/*
 * Lays out the last page from top to bottom: a seal icon, a title, a body paragraph, a card
 * holding the launch-at-login switch, and a note about the tray. refresh rebuilds the body when
 * the model's state, image model progress or status texts change, and also once at construction.
 * bodyText is static and reads only the model and the shortcut registry it is given. The switch
 * starts from the state's launchAtLogin value and writes each change back through
 * setLaunchAtLogin.
 */
#include "ui/onboarding/ReadyStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "store/ShortcutNames.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/onboarding/CardFrame.h"
#include "ui/onboarding/SwitchRow.h"

namespace quillark::ui {

namespace {

// Centres a block of at most its maximum width; an aligned item would get
// its size hint, which cuts wrapping text short.
void addCentred(QVBoxLayout* layout, QWidget* block) {
    // The stretch factors 1, 100 and 1 give the block nearly all spare width, up to its maximum;
    // the two outer stretches then share what is left, which centres it. In a row about 700 wide,
    // a block with a 470 maximum gets 470 and each side roughly 115.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(block, 100);
    row->addStretch(1);
    layout->addLayout(row);
}

}  // namespace

ReadyStep::ReadyStep(OnboardingState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      body_(new QLabel(this)),
      switch_(new SwitchRow(QStringLiteral("Open Quillark when you log in"),
                            QStringLiteral("So your history keeps filling and the shortcut "
                                           "always works."),
                            state.launchAtLogin(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* seal = new QLabel(this);
    SymbolIcons::apply(seal, "checkmark.seal.fill", 60);
    seal->setAlignment(Qt::AlignCenter);
    layout->addWidget(seal, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto* title = new QLabel(QStringLiteral("You're all set"), this);
    QFont bold = TextStyles::font(26, FontDesign::standard);
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    body_->setFont(TextStyles::font(13, FontDesign::standard));
    TextStyles::setSecondary(body_);
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignCenter);
    // Same 470 maximum as the card below, so the paragraph and the card share one column width.
    body_->setMaximumWidth(470);
    addCentred(layout, body_);

    layout->addSpacing(28);
    auto* box = new CardFrame(12, 0.04, 0, this);
    box->setMaximumWidth(470);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(20, 20, 20, 20);
    boxLayout->setSpacing(16);
    boxLayout->addWidget(switch_);
    addCentred(layout, box);

    layout->addSpacing(22);
    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    auto* tray = new QLabel(this);
    SymbolIcons::apply(tray, "menubar.rectangle", 14);
    auto* noteText = new QLabel(
        QStringLiteral("Quillark lives in the tray, with your recent clips and Settings."), this);
    noteText->setFont(TextStyles::font(12, FontDesign::standard));
    TextStyles::setSecondary(noteText);
    note->addStretch(1);
    note->addWidget(tray);
    note->addWidget(noteText);
    note->addStretch(1);
    layout->addLayout(note);
    layout->addStretch(1);

    // The switch's own toggled signal feeds the state directly; ReadyStep keeps no copy of the
    // choice.
    connect(switch_, &SwitchRow::toggled, &state_, &OnboardingState::setLaunchAtLogin);
    AppModel& model = state_.model();
    connect(&model, &AppModel::modelStateChanged, this, &ReadyStep::refresh);
    connect(&model, &AppModel::imageModelProgressChanged, this, &ReadyStep::refresh);
    connect(&model, &AppModel::statusTextsChanged, this, &ReadyStep::refresh);
    refresh();
}

QString ReadyStep::body() const {
    return body_->text();
}

void ReadyStep::refresh() {
    body_->setText(bodyText(state_.model(), state_.services().shortcuts));
}

QString ReadyStep::bodyText(AppModel& model, const ShortcutRegistry& shortcuts) {
    // An empty display string, meaning no shortcut is stored, turns into the words "the shortcut"
    // in the sentence.
    const std::string display = shortcuts.displayString(shortcuts::quickSearch);
    const QString tail =
        QStringLiteral("Copy something, then press ") +
        (display.empty() ? QStringLiteral("the shortcut") : QString::fromStdString(display)) +
        QStringLiteral(" to find it.");
    // The short "ready" text needs both conditions: as long as imageModelProgress holds any value,
    // even with the model ready, the longer download text is shown.
    if (model.modelState().is(ModelState::Case::ready) && !model.imageModelProgress()) {
        return QStringLiteral("Smart search is ready. ") + tail;
    }
    // When overallProgress is empty, no percentage is added and the sentence runs straight on to
    // the full stop.
    const auto progress = model.overallProgress();
    return QStringLiteral("Smart search turns on once the model has downloaded") +
           (progress ? progressSuffix(*progress) : QString()) +
           QStringLiteral(". Until then, search matches the words in your clips. ") + tail;
}

// Truncates rather than rounds, so 100% appears only at full completion: 0.999 gives 99.9,
// truncated to 99, giving " (99%)"; 0.5 gives " (50%)".
QString ReadyStep::progressSuffix(double fraction) {
    const auto percent = static_cast<long long>(std::trunc(fraction * 100));
    return QStringLiteral(" (%1%)").arg(percent);
}

}  // namespace quillark::ui
