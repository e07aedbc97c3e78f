/*
 * Draws the onboarding window's content: the page for the current step, a divider, and a bottom
 * bar of step dots, download status, Back and a primary button. The buttons call back and next on
 * the state. stepChanged rebuilds both the page and the bar, while trust and access changes only
 * update the auto-paste card and the bar. Showing the view starts the permission poll and hiding
 * it stops it, so the poll runs only while the view is visible.
 */
#include "ui/onboarding/OnboardingView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/onboarding/AutoPasteStep.h"
#include "ui/onboarding/ClipboardStep.h"
#include "ui/onboarding/ReadyStep.h"
#include "ui/onboarding/ShortcutStep.h"
#include "ui/onboarding/StepDots.h"
#include "ui/onboarding/WelcomeStep.h"
#include "ui/settings/DownloadStatus.h"

namespace quillark::ui {

using Step = OnboardingState::Step;

OnboardingView::OnboardingView(OnboardingState& state, QWidget* parent)
    : QWidget(parent), state_(state), stepArea_(new QVBoxLayout) {
    // This matches the controller's 680 by 600; the scroll area around the view handles smaller
    // screens.
    setFixedSize(680, 600);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    stepArea_->setContentsMargins(48, 46, 48, 0);
    content->addLayout(stepArea_, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    content->addWidget(divider);
    content->addWidget(bottomBar());

    connect(&state_, &OnboardingState::stepChanged, this, [this] {
        showStep();
        refreshBar();
    });
    connect(&state_, &OnboardingState::autoPasteTrustedChanged, this, [this] {
        if (auto* step = qobject_cast<AutoPasteStep*>(stepView_)) {
            step->setTrusted(state_.autoPasteTrusted());
        }
        refreshBar();
    });
    // Access changes only retitle the primary button; the clipboard page keeps its own card
    // current through its own connection.
    connect(&state_.model(), &AppModel::accessBehaviorChanged, this, &OnboardingView::refreshBar);
    showStep();
    refreshBar();
}

OnboardingView::~OnboardingView() = default;

// On the clipboard step, any behaviour other than alwaysAllow gives Continue Anyway; on the
// auto-paste step, the untrusted state offers Skip.
QString OnboardingView::primaryTitle(Step step, int accessBehavior, bool autoPasteTrusted) {
    switch (step) {
        case Step::welcome:
            return QStringLiteral("Get Started");
        case Step::clipboard:
            return accessBehavior == PasteboardAccess::alwaysAllow
                       ? QStringLiteral("Continue")
                       : QStringLiteral("Continue Anyway");
        case Step::autoPaste:
            return autoPasteTrusted ? QStringLiteral("Continue") : QStringLiteral("Skip");
        case Step::shortcut:
            return QStringLiteral("Continue");
        case Step::ready:
            return QStringLiteral("Done");
    }
    return {};
}

QWidget* OnboardingView::bottomBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);
    dots_ = new StepDots(0, static_cast<int>(OnboardingState::allSteps.size()), bar);
    download_ = new DownloadStatus(state_.model(), bar);
    back_ = new QPushButton(QStringLiteral("Back"), bar);
    primary_ = new QPushButton(bar);
    // With autoDefault off and default on, Return presses the primary button; keepReturnForPrimary
    // turns autoDefault off on every other button.
    primary_->setAutoDefault(false);
    primary_->setDefault(true);
    for (QPushButton* button : {back_, primary_}) {
        button->setMinimumHeight(30);
    }
    row->addWidget(dots_, 0, Qt::AlignVCenter);
    // The status takes the free width, so its text is cut only when it must be.
    row->addWidget(download_, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    // A zero-size spacer that refreshBar widens only on the welcome step, where the status is
    // hidden.
    stretch_ = new QSpacerItem(0, 0);
    row->addSpacerItem(stretch_);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addWidget(primary_, 0, Qt::AlignVCenter);
    connect(back_, &QPushButton::clicked, &state_, &OnboardingState::back);
    connect(primary_, &QPushButton::clicked, &state_, &OnboardingState::next);
    return bar;
}

QWidget* OnboardingView::makeStepView() {
    AppModel& model = state_.model();
    switch (state_.step()) {
        case Step::welcome:
            return new WelcomeStep(this);
        case Step::clipboard:
            return new ClipboardStep(model, this);
        case Step::autoPaste:
            return new AutoPasteStep(state_.autoPasteTrusted(), this);
        case Step::shortcut:
            return new ShortcutStep(state_, this);
        case Step::ready:
            return new ReadyStep(state_, this);
    }
    return new QWidget(this);
}

void OnboardingView::showStep() {
    // Nothing inside a step changes the step, so the old page can go at once.
    delete stepView_;
    stepView_ = makeStepView();
    // The step fills the area (wrapping text needs the full width); the
    // welcome page centres itself, the others keep to the top.
    stepArea_->addWidget(stepView_, 1);
    stepView_->show();
    // This runs after each page is made, because each new page brings its own buttons.
    keepReturnForPrimary();
}

void OnboardingView::keepReturnForPrimary() {
    // Return presses the primary button wherever the focus is, except in the
    // shortcut recorder, which takes every key it gets: a focused button that
    // is not the default one lets Return through to the window, which presses
    // its default button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button != primary_) {
            button->setAutoDefault(false);
        }
    }
}

void OnboardingView::refreshBar() {
    const Step step = state_.step();
    dots_->setCurrent(OnboardingState::indexOf(step));
    download_->setVisible(step != Step::welcome);
    // Without the status the buttons still keep to the trailing edge.
    stretch_->changeSize(step == Step::welcome ? 1 : 0, 0,
                         step == Step::welcome ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // invalidate makes the layout take up the new size and policy.
    stretch_->invalidate();
    // Back shows only on the three middle steps, so the welcome and ready pages offer just the
    // primary button.
    back_->setVisible(step == Step::clipboard || step == Step::autoPaste || step == Step::shortcut);
    primary_->setText(
        primaryTitle(step, state_.model().accessBehavior(), state_.autoPasteTrusted()));
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor top = palette().color(QPalette::Highlight);
    QColor bottom = top;
    // The band fades from the highlight colour at 8 percent opacity at the top to fully clear at
    // headerHeight.
    top.setAlphaF(0.08F);
    bottom.setAlphaF(0);
    QLinearGradient band(0, 0, 0, headerHeight);
    band.setColorAt(0, top);
    band.setColorAt(1, bottom);
    painter.fillRect(QRect(0, 0, width(), headerHeight), band);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // startPermissionPoll does nothing while a pass is already scheduled, so repeated show events
    // keep a single poll.
    state_.startPermissionPoll();
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    state_.stopPermissionPoll();
}

}  // namespace quillark::ui
