/*
 * Checks the onboarding window as a whole on the OnboardingFixture. It covers the window's size
 * and scrolling on the current screen, and the bottom bar's step dots, download status, Back and
 * primary button per step. It also covers the primary title as the permission poll retitles it,
 * Return, Enter and Escape handling, the shortcut recorder's refusals, and that every step draws
 * its heading and symbols. Each test calls shown() first. Steps change through state(), goTo or
 * key presses, and values on the fake platform change between advances of platform.main so the
 * poll picks them up.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <set>

#include "OnboardingFixture.h"
#include "support/Grab.h"
#include "support/KeyboardReach.h"
#include "ui/common/ScreenFit.h"
#include "ui/common/SymbolIcons.h"
#include "ui/onboarding/AutoPasteStep.h"
#include "ui/onboarding/ClipboardStep.h"
#include "ui/onboarding/ShortcutStep.h"
#include "ui/onboarding/StepDots.h"
#include "ui/settings/DownloadStatus.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark::test {
namespace {

using Step = ui::OnboardingState::Step;

class OnboardingViewTest : public OnboardingFixture {};

// Run on a screen that holds the window and on one lower than it: the first
// frame, title bar included, lies on the screen either way; where the window
// had to shrink, its content scrolls to what was cut, the buttons included.
TEST_F(OnboardingViewTest, TheWindowFitsTheScreenAndScrollsWhatIsCut) {
    ui::OnboardingView& view = shown();
    QWidget* window = controller().window();
    const QRect room = window->screen()->availableGeometry();
    // The title bar allowance is added above the geometry, so the check also covers the title bar
    // drawn over the window's top edge.
    const QRect framed =
        window->geometry().marginsAdded({0, ui::ScreenFit::kTitleBarAllowance, 0, 0});
    EXPECT_TRUE(room.contains(framed))
        << room.width() << "x" << room.height() << " holds " << framed.width() << "x"
        << framed.height() << " at " << framed.x() << "," << framed.y();
    auto* scroller = window->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    QCoreApplication::processEvents();
    test::grabForReview(*window, "onboarding-on-this-screen");
    // A screen tall enough for 600 plus the allowance must keep the full 680 by 600 size with no
    // vertical scroll bar; shorter screens go on to the shrunk-window checks.
    if (room.height() >= 600 + ui::ScreenFit::kTitleBarAllowance) {
        EXPECT_EQ(window->size(), QSize(680, 600));
        EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
        return;
    }
    EXPECT_LT(window->height(), 600);
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    if (room.width() >= 700) {
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << "the scroll bar has its room";
    }
    // After scrolling to the primary button, its whole rectangle, mapped into window coordinates,
    // has to lie inside the window.
    scroller->ensureWidgetVisible(view.primaryButton());
    const QRect button(view.primaryButton()->mapTo(window, QPoint()), view.primaryButton()->size());
    EXPECT_TRUE(window->rect().contains(button));
}

TEST_F(OnboardingViewTest, TheBottomBarFollowsTheStep) {
    struct Case {
        Step step;
        bool status;
        bool back;
        QString title;
    };
    // Only welcome hides the download status; welcome and ready hide Back; the title reads Get
    // Started, then Continue, then Done.
    const Case cases[] = {
        {Step::welcome, false, false, "Get Started"}, {Step::clipboard, true, true, "Continue"},
        {Step::autoPaste, true, true, "Continue"},    {Step::shortcut, true, true, "Continue"},
        {Step::ready, true, false, "Done"},
    };
    ui::OnboardingView& v = shown();
    for (const Case& c : cases) {
        state().go(c.step);
        const int index = ui::OnboardingState::indexOf(c.step);
        EXPECT_EQ(v.stepDots()->current(), index);
        // The dots count from one in their accessible name, so index 0 reads Step 1 of 5.
        EXPECT_EQ(v.stepDots()->accessibleName(), QString("Step %1 of 5").arg(index + 1));
        EXPECT_EQ(!v.downloadStatus()->isHidden(), c.status) << index;
        EXPECT_EQ(!v.backButton()->isHidden(), c.back) << index;
        EXPECT_EQ(v.primaryButton()->text(), c.title) << index;
    }
}

TEST_F(OnboardingViewTest, ThePrimaryTitleFollowsThePermissions) {
    using ui::OnboardingView;
    // With the third argument true, the clipboard step reads Continue Anyway for every behaviour
    // value tried, including -1 and 7; with 2 and false it reads Continue. On auto-paste the two
    // cases give Continue for true and Skip for false.
    for (int behavior : {-1, 0, 1, 3, 7}) {
        EXPECT_EQ(OnboardingView::primaryTitle(Step::clipboard, behavior, true), "Continue Anyway")
            << behavior;
    }
    EXPECT_EQ(OnboardingView::primaryTitle(Step::clipboard, 2, false), "Continue");
    EXPECT_EQ(OnboardingView::primaryTitle(Step::autoPaste, 0, true), "Continue");
    EXPECT_EQ(OnboardingView::primaryTitle(Step::autoPaste, 2, false), "Skip");

    // And the poll changes it while the step is shown.
    platform.access.value = PasteboardAccess::askEachTime;
    ui::OnboardingView& v = shown();
    goTo(Step::clipboard);
    EXPECT_EQ(v.primaryButton()->text(), "Continue Anyway");
    platform.access.value = PasteboardAccess::alwaysAllow;
    // Advancing the fake main loop by one second lets the poll reread access and retitle the
    // button while the step stays shown.
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(v.primaryButton()->text(), "Continue");
    v.primaryButton()->click();
    EXPECT_EQ(state().step(), Step::autoPaste);
    // Once on auto-paste, losing trust turns the title to Skip at the next poll.
    platform.accessibility.trusted = false;
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(v.primaryButton()->text(), "Skip");
}

TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButtonExceptInTheRecorder) {
    ui::OnboardingView& v = shown();
    QWidget* window = controller().window();
    QApplication::setActiveWindow(window);
    // Return on the window leaves welcome. Return on the focused Back button still advances rather
    // than going back, and keypad Enter advances too.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(state().step(), Step::clipboard);
    v.backButton()->setFocus();
    QTest::keyClick(v.backButton(), Qt::Key_Return);
    EXPECT_EQ(state().step(), Step::autoPaste);
    QTest::keyClick(window, Qt::Key_Enter);
    ASSERT_EQ(state().step(), Step::shortcut);

    auto* recorder = stepAs<ui::ShortcutStep>()->recorder();
    recorder->field()->setFocus();
    ASSERT_TRUE(recorder->field()->hasFocus());
    // With the recorder field focused, Return goes to the recorder and the step stays put.
    QTest::keyClick(recorder->field(), Qt::Key_Return);
    EXPECT_EQ(state().step(), Step::shortcut);

    v.primaryButton()->setFocus();
    QTest::keyClick(v.primaryButton(), Qt::Key_Return);
    EXPECT_EQ(state().step(), Step::ready);
    // Return on the ready step finishes: the closed callback runs once and the controller no
    // longer holds a window.
    QTest::keyClick(controller().window(), Qt::Key_Return);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_EQ(controller().window(), nullptr);
}

TEST_F(OnboardingViewTest, ReturnOnAFocusedBarButtonStillGoesToTheNextStep) {
    ui::OnboardingView& v = shown();
    QWidget* window = controller().window();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(state().step(), Step::clipboard);
    // The download status's own button, here "Try Again".
    model->setModelState(ModelState::failed("The network is down"));
    // The failed state makes the download status show its own button, the only QPushButton looked
    // for inside it.
    auto* download = v.downloadStatus()->findChild<QPushButton*>();
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(download->isVisible());
    const std::string before = download->text().toStdString();
    download->setFocus();
    ASSERT_TRUE(download->hasFocus());
    // Return on that focused button advances the step without pressing it: the model stays failed
    // with the same message and the button keeps its text.
    QTest::keyClick(download, Qt::Key_Return);
    EXPECT_EQ(state().step(), Step::autoPaste);
    EXPECT_EQ(model->modelState(), ModelState::failed("The network is down"));  // not retried
    EXPECT_EQ(download->text().toStdString(), before);
}

TEST_F(OnboardingViewTest, EscapeDoesNotCloseTheWindow) {
    shown();
    // Escape leaves the window in place and the closed count at zero.
    QTest::keyClick(controller().window(), Qt::Key_Escape);
    EXPECT_NE(controller().window(), nullptr);
    EXPECT_EQ(closedCalls, 0);
}

// The shortcut step's recorder refuses what the settings' one refuses, and
// Escape there ends recording without leaving the step.
TEST_F(OnboardingViewTest, TheShortcutStepsRecorderRefusesAndLetsGoOnEscape) {
    shown();
    QApplication::setActiveWindow(controller().window());
    // Ctrl+Alt+P is given to pauseCapture, so recording that chord for quickSearch clashes.
    shortcuts.setShortcut("pauseCapture", "Ctrl+Alt+P");
    goTo(Step::shortcut);
    auto* recorder = stepAs<ui::ShortcutStep>()->recorder();
    recorder->field()->setFocus();
    // Focusing the field suspends the global shortcuts while recording.
    ASSERT_TRUE(shortcuts.suspended());

    // Both chords are refused: quickSearch keeps Ctrl+Alt+V each time and the refusal notice
    // becomes visible in the window.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::AltModifier)},
          std::pair{Qt::Key_P, Qt::ControlModifier | Qt::AltModifier}}) {
        QTest::keyClick(recorder->field(), key, modifiers);
        EXPECT_EQ(shortcuts.shortcut("quickSearch"), "Ctrl+Alt+V");
        EXPECT_TRUE(recorder->refusalNotice()->isVisibleTo(controller().window()));
    }
    // Escape releases the keyboard grab and resumes the shortcuts, yet stays on the step and keeps
    // the window open.
    QTest::keyClick(recorder->field(), Qt::Key_Escape);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_FALSE(shortcuts.suspended());
    EXPECT_EQ(state().step(), Step::shortcut);
    EXPECT_EQ(closedCalls, 0);
}

TEST_F(OnboardingViewTest, ThePermissionCardsFlipWithinASecondOfAChange) {
    // Both permissions start ungranted. Each flip is made on the fake platform and must show after
    // one advanced second; the auto-paste card also shows no buttons while granted and flips back
    // when trust is lost.
    platform.access.value = PasteboardAccess::notDetermined;
    platform.accessibility.trusted = false;
    shown();
    goTo(Step::clipboard);
    ui::PermissionCard* card = stepAs<ui::ClipboardStep>()->card();
    EXPECT_EQ(card->title(), "Not allowed yet");
    platform.access.value = PasteboardAccess::alwaysAllow;
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(card->title(), "Quillark can read the clipboard");
    EXPECT_TRUE(card->granted());

    state().next();
    card = stepAs<ui::AutoPasteStep>()->card();
    EXPECT_EQ(card->title(), "Auto-paste is off");
    platform.accessibility.trusted = true;
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(card->title(), "Auto-paste is on");
    EXPECT_TRUE(card->buttons().empty());
    platform.accessibility.trusted = false;
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_EQ(card->title(), "Auto-paste is off");
}

// The number of colours in a picture: one means nothing is drawn.
int coloursIn(const QImage& picture) {
    // Every pixel's QRgb goes into a set, so the result counts distinct values; an empty image
    // gives 0.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// Each step shows its heading and its symbols, drawn, inside the window,
// and a picture of its own. The pictures go to $QUILLARK_GRAB_DIR for a look.
TEST_F(OnboardingViewTest, EveryStepDraws) {
    struct Case {
        Step step;
        QString heading;
        std::set<std::string> symbols;
    };
    // The symbol sets must match exactly: the shortcut step expects none, so any symbol drawn
    // there fails.
    const std::vector<Case> cases = {
        {Step::welcome,
         "Quillark",
         {"doc.on.clipboard", "text.quote", "camera.viewfinder", "line.3.horizontal.decrease",
          "lock.shield"}},
        {Step::clipboard,
         "Let Quillark see what you copy",
         {"checkmark.circle.fill", "info.circle"}},
        {Step::autoPaste, "Paste in one step", {"checkmark.circle.fill", "info.circle"}},
        {Step::shortcut, "Open Quillark from anywhere", {}},
        {Step::ready, "You're all set", {"checkmark.seal.fill", "menubar.rectangle"}},
    };
    ui::OnboardingView& view = shown();
    QWidget* window = controller().window();
    // A widget counts as in the window only if its whole rectangle, mapped to window coordinates,
    // fits inside.
    const auto inWindow = [&](const QWidget* widget) {
        return window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size()));
    };
    std::vector<QImage> seen;
    for (const Case& c : cases) {
        const int index = ui::OnboardingState::indexOf(c.step);
        SCOPED_TRACE(index);
        state().go(c.step);
        QCoreApplication::processEvents();
        const QImage picture = window->grab().toImage();
        // The size is compared in device-independent pixels, so a high-DPI grab still reads 680 by
        // 600.
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(680, 600));
        test::grabForReview(*window, QString("onboarding-step-%1").arg(index).toUtf8().constData());
        QWidget* step = view.stepView();
        ASSERT_NE(step, nullptr);
        // Each step must also leave no control without an accessible name and keep a tab order
        // that follows the layout; both helpers report an empty result when this holds.
        EXPECT_EQ(test::unnamedControls(window), std::vector<std::string>{});
        EXPECT_EQ(test::tabOrderAgainstLayout(window), "");

        bool headingShown = false;
        std::set<std::string> symbols;
        for (const QLabel* label : step->findChildren<QLabel*>()) {
            // Hidden labels are skipped, so a label counts toward the heading or a symbol only
            // when shown.
            if (!label->isVisibleTo(window)) {
                continue;
            }
            EXPECT_TRUE(inWindow(label)) << label->text().toStdString();
            headingShown = headingShown || label->text() == c.heading;
            const QString symbol = ui::SymbolIcons::symbolOf(label);
            // Only labels carrying both a symbol name and a pixmap count, and each pixmap needs
            // more than two colours, so a blank or single-tint icon fails.
            if (!symbol.isEmpty() && !label->pixmap().isNull()) {
                symbols.insert(symbol.toStdString());
                EXPECT_GT(coloursIn(label->pixmap().toImage()), 2) << symbol.toStdString();
            }
        }
        EXPECT_TRUE(headingShown) << c.heading.toStdString();
        EXPECT_EQ(symbols, c.symbols);
        EXPECT_TRUE(inWindow(view.primaryButton()));

        // The step's area holds a drawing, and one no other step shows.
        const QRect area(step->mapTo(window, QPoint()) * picture.devicePixelRatio(),
                         step->size() * picture.devicePixelRatio());
        EXPECT_GT(coloursIn(picture.copy(area)), 16);
        // Comparing against each earlier step's picture catches a step that left the previous
        // drawing in place.
        for (const QImage& other : seen) {
            EXPECT_NE(picture, other);
        }
        seen.push_back(picture);
    }
}

}  // namespace
}  // namespace quillark::test
