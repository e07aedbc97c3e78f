/*
 * Checks each onboarding page on the shared OnboardingFixture. It covers the clipboard and
 * auto-paste permission cards built by static cardContent functions, how shortcut text splits into
 * keycaps, the shortcut page's test line and recorder layout, and the ready page's paragraph and
 * launch-at-login switch. Static builders are called directly on a started model. Page tests first
 * call shown(), then move with goTo or state().go, and only then fetch the current step's widget
 * through stepAs.
 */
#include <QCheckBox>
#include <QLabel>

#include "OnboardingFixture.h"
#include "ui/onboarding/AutoPasteStep.h"
#include "ui/onboarding/ClipboardStep.h"
#include "ui/onboarding/Keycaps.h"
#include "ui/onboarding/KeycapsForShortcut.h"
#include "ui/onboarding/ProminentButton.h"
#include "ui/onboarding/ReadyStep.h"
#include "ui/onboarding/ShortcutStep.h"
#include "ui/onboarding/SwitchRow.h"
#include "ui/settings/ChordEdit.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark::test {
namespace {

using Step = ui::OnboardingState::Step;

// Adds nothing to the fixture; gtest reports these cases under their own suite name.
class OnboardingStepsTest : public OnboardingFixture {};

// Reduces a card's actions to (title, prominent) pairs in their listed order, so a whole button
// row compares with one EXPECT_EQ; an empty actions list gives an empty vector.
std::vector<std::pair<QString, bool>> buttonsOf(const ui::PermissionCard::Content& content) {
    std::vector<std::pair<QString, bool>> buttons;
    for (const auto& action : content.actions) {
        buttons.emplace_back(action.title, action.prominent);
    }
    return buttons;
}

TEST_F(OnboardingStepsTest, TheClipboardCardForEachAccessBehaviour) {
    using Buttons = std::vector<std::pair<QString, bool>>;
    const QString open = "Open Privacy Settings…";
    struct Case {
        int behavior;
        bool granted;
        QString title;
        Buttons buttons;
    };
    // One case per behaviour value. The last case uses 9, a value outside the others, and expects
    // the not-allowed title with only the settings button, now prominent, rather than the allow
    // button.
    const Case cases[] = {
        {0, false, "Not allowed yet", {{"Allow Clipboard Access", true}, {open, false}}},
        {1, false, "The desktop asks every time", {{open, true}}},
        {2, true, "Quillark can read the clipboard", {}},
        {3, false, "Clipboard access is turned off", {{open, true}}},
        {9, false, "Not allowed yet", {{open, true}}},
    };
    AppModel& m = started();
    for (const Case& c : cases) {
        const auto content = ui::ClipboardStep::cardContent(c.behavior, m);
        EXPECT_EQ(content.granted, c.granted) << c.behavior;
        EXPECT_EQ(content.title, c.title) << c.behavior;
        EXPECT_EQ(buttonsOf(content), c.buttons) << c.behavior;
        // Every detail text is checked for the word macOS, so no behaviour value may fall back to
        // that platform's wording.
        EXPECT_FALSE(content.detail.contains("macOS")) << c.behavior;
    }
}

TEST_F(OnboardingStepsTest, TheClipboardCardsButtonsAskAndOpenTheSettings) {
    // Access starts undetermined so that the card offers two buttons, the allow button first and
    // prominent.
    platform.access.value = PasteboardAccess::notDetermined;
    shown();
    goTo(Step::clipboard);
    ui::PermissionCard* card = stepAs<ui::ClipboardStep>()->card();
    const auto buttons = card->buttons();
    ASSERT_EQ(buttons.size(), 2U);
    EXPECT_TRUE(ui::ProminentButton::isProminent(buttons[0]));
    // Access changes on the fake before the settings button is clicked: opening settings records
    // one URL but leaves the title as it was, and only the allow click afterwards rereads access
    // and flips the card to granted with the check mark.
    platform.access.value = PasteboardAccess::alwaysAllow;
    buttons[1]->click();
    EXPECT_EQ(platform.workspace.openedURLs.size(), 1U);
    EXPECT_EQ(card->title(), "Not allowed yet");
    buttons[0]->click();
    EXPECT_EQ(card->title(), "Quillark can read the clipboard");
    EXPECT_EQ(card->iconSymbol(), "checkmark.circle.fill");
}

TEST_F(OnboardingStepsTest, OnLinuxTheCardsShowGrantedInLinuxWords) {
    AppModel& m = started();
    const auto clipboard = ui::ClipboardStep::cardContent(PasteboardAccess::alwaysAllow, m);
    const auto paste = ui::AutoPasteStep::cardContent(true);
    const auto denied = ui::AutoPasteStep::cardContent(false);
    for (const QString& text :
         {ui::ClipboardStep::subtitle, ui::ClipboardStep::helpNote, ui::AutoPasteStep::subtitle,
          ui::AutoPasteStep::footnote, clipboard.detail, paste.detail, denied.detail}) {
        // Any of these words, or the ⌘ sign, in any page text or card detail fails the check, and
        // the streamed text shows which string it was.
        EXPECT_FALSE(text.contains("macOS") || text.contains("System Settings") ||
                     text.contains("Mac") || text.contains("⌘") || text.contains("Accessibility") ||
                     text.contains("Privacy & Security"))
            << text.toStdString();
    }
    // Without XTest there is nothing the user could allow: the card says why
    // and offers no button that would open nothing.
    EXPECT_TRUE(paste.granted);
    EXPECT_FALSE(denied.granted);
    EXPECT_TRUE(denied.actions.empty());
    // The denied detail has to name XTest, so the user learns what is absent.
    EXPECT_TRUE(denied.detail.contains("XTest")) << denied.detail.toStdString();
}

TEST_F(OnboardingStepsTest, KeycapsSplitALeadingRunOfModifiers) {
    // Modifiers count only as a leading run, reordered to Ctrl, Alt, Shift, Super with Meta shown
    // as Super. A + after a modifier is a key of its own. A run with no key after it ("Ctrl+") or
    // a modifier after the key ("V+Ctrl") stays one cap holding the whole text, and empty text
    // gives a single empty cap.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"Ctrl+Alt+V", {"Ctrl", "Alt", "V"}},
        {"Ctrl+Alt+Shift+Meta+K", {"Ctrl", "Alt", "Shift", "Super", "K"}},
        {"Meta+Ctrl+K", {"Ctrl", "Super", "K"}},
        {"", {""}},
        {"F5", {"F5"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"Ctrl+", {"Ctrl+"}},
        {"V+Ctrl", {"V+Ctrl"}},
        {"Ctrl+F12", {"Ctrl", "F12"}},
    };
    for (const auto& [text, caps] : cases) {
        EXPECT_EQ(ui::keycapsForShortcut(text), caps) << text.toStdString();
    }
    const ui::Keycaps keycaps({"Ctrl", "Alt", "V"}, 20);
    // The accessible name joins the caps with single spaces rather than the plus signs.
    EXPECT_EQ(keycaps.accessibleName(), "Ctrl Alt V");
}

TEST_F(OnboardingStepsTest, TheShortcutPageFollowsTheRecorderAndTheTest) {
    shown();
    goTo(Step::shortcut);
    auto* page = stepAs<ui::ShortcutStep>();
    // The fixture's default shortcut, Ctrl+Alt+V, shows both in the test line and as three caps.
    EXPECT_EQ(page->testLine(), "Try it now: press Ctrl+Alt+V.");
    auto* caps = page->shortcutView()->findChild<ui::Keycaps*>();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->caps(), (QStringList{"Ctrl", "Alt", "V"}));

    // With no shortcut the view becomes a plain label reading No shortcut and the test line
    // empties; a new shortcut brings the line back with its keys.
    page->shortcutChanged(std::nullopt);
    EXPECT_EQ(qobject_cast<QLabel*>(page->shortcutView())->text(), "No shortcut");
    EXPECT_EQ(page->testLine(), "");
    page->shortcutChanged("Ctrl+Shift+K");
    EXPECT_EQ(page->testLine(), "Try it now: press Ctrl+Shift+K.");

    // Once the hotkey tester has fired, the success line stays even after the shortcut is cleared,
    // while the view still switches to the label.
    state().hotkeyTester();
    EXPECT_EQ(page->testLine(), "That's it. It works from any app.");
    page->shortcutChanged(std::nullopt);
    EXPECT_EQ(page->testLine(), "That's it. It works from any app.");
    EXPECT_EQ(qobject_cast<QLabel*>(page->shortcutView())->text(), "No shortcut");
}

// With the line saying another program holds the key under the recorder,
// "Change:" stays level with the field.
TEST_F(OnboardingStepsTest, ChangeStaysLevelWithTheFieldWhenTheKeyIsTaken) {
    // Marking quickSearch as taken makes the recorder show its notice line under the field before
    // the page is built.
    shortcuts.setTaken("quickSearch", true);
    shown();
    goTo(Step::shortcut);
    auto* page = stepAs<ui::ShortcutStep>();
    auto* recorder = page->findChild<ui::ShortcutRecorder*>();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(recorder->takenNotice()->isVisible());
    QLabel* change = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == "Change:") {
            change = label;
        }
    }
    ASSERT_NE(change, nullptr);
    // Compares vertical centres in page coordinates: each widget's half-height point is mapped up
    // to the page, within one pixel for rounding.
    const auto middle = [page](QWidget* widget) {
        return widget->mapTo(page, QPoint(0, widget->height() / 2)).y();
    };
    EXPECT_NEAR(middle(change), middle(recorder->field()), 1);
}

TEST_F(OnboardingStepsTest, EveryViewOfAShortcutNamesItsKeysAlike) {
    // The caps, the test line, the ready paragraph and the recorder field,
    // for shortcuts as the recorder stores them (Qt's notation writes Meta).
    struct Case {
        std::string stored;
        QStringList caps;
        QString text;
    };
    // Stored text uses Qt's Meta and its own order, and every view must show the same rewritten
    // text; for example, Meta+Alt+Shift+F9 reads Alt+Shift+Super+F9.
    const std::vector<Case> cases = {
        {"Ctrl+Alt+V", {"Ctrl", "Alt", "V"}, "Ctrl+Alt+V"},
        {"Meta+Ctrl+K", {"Ctrl", "Super", "K"}, "Ctrl+Super+K"},
        {"Meta+Alt+Shift+F9", {"Alt", "Shift", "Super", "F9"}, "Alt+Shift+Super+F9"},
    };
    shown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        shortcuts.setShortcut("quickSearch", c.stored);
        // After each setShortcut the test visits the ready step and then the shortcut step, so
        // both pages are entered again with the newly stored value.
        state().go(Step::ready);
        EXPECT_TRUE(stepAs<ui::ReadyStep>()->body().contains("press " + c.text + " to find it"))
            << stepAs<ui::ReadyStep>()->body().toStdString();
        state().go(Step::shortcut);
        auto* page = stepAs<ui::ShortcutStep>();
        EXPECT_EQ(page->testLine(), "Try it now: press " + c.text + ".");
        auto* caps = page->shortcutView()->findChild<ui::Keycaps*>();
        ASSERT_NE(caps, nullptr);
        EXPECT_EQ(caps->caps(), c.caps);
        auto* field = page->findChild<ui::ChordEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->shownText(), c.text);
    }
}

TEST_F(OnboardingStepsTest, ComingBackToTheShortcutPageReadsTheStoredShortcut) {
    shortcuts.setShortcut("quickSearch", std::nullopt);
    shown();
    goTo(Step::shortcut);
    EXPECT_EQ(qobject_cast<QLabel*>(stepAs<ui::ShortcutStep>()->shortcutView())->text(),
              "No shortcut");
    shortcuts.setShortcut("quickSearch", "Alt+Space");
    // Back then next re-enters the step, and the re-entered page shows the shortcut that was
    // stored while it was away.
    state().back();
    state().next();
    EXPECT_EQ(stepAs<ui::ShortcutStep>()->testLine(), "Try it now: press Alt+Space.");
}

TEST_F(OnboardingStepsTest, TheReadyParagraph) {
    AppModel& m = started();
    const QString tail = "Copy something, then press Ctrl+Alt+V to find it.";
    const QString turnsOn = "Smart search turns on once the model has downloaded";
    const QString until = ". Until then, search matches the words in your clips. ";
    struct Case {
        ModelState state;
        std::optional<double> image;
        QString text;
    };
    // With the text model ready, a set image progress still yields the not-yet paragraph with a
    // percentage. The cases fix the numbers: 0.999 gives 99, not 100. A failed, unfetched or
    // loading model gets the sentence with no percentage.
    const Case cases[] = {
        {ModelState::ready(), std::nullopt, "Smart search is ready. " + tail},
        {ModelState::ready(), 0.0, turnsOn + " (35%)" + until + tail},
        {ModelState::ready(), 0.999, turnsOn + " (99%)" + until + tail},
        {ModelState::downloading(0.5), std::nullopt, turnsOn + " (17%)" + until + tail},
        {ModelState::failed("disk full"), std::nullopt, turnsOn + until + tail},
        {ModelState::notDownloaded(), std::nullopt, turnsOn + until + tail},
        {ModelState::loading(), std::nullopt, turnsOn + until + tail},
    };
    for (const Case& c : cases) {
        m.setModelState(c.state);
        m.setImageModelProgress(c.image);
        EXPECT_EQ(ui::ReadyStep::bodyText(m, shortcuts), c.text);
    }
    // With no shortcut stored, the paragraph says "the shortcut" in place of keys.
    shortcuts.setShortcut("quickSearch", std::nullopt);
    m.setModelState(ModelState::ready());
    m.setImageModelProgress(std::nullopt);
    EXPECT_EQ(ui::ReadyStep::bodyText(m, shortcuts),
              "Smart search is ready. Copy something, then press the shortcut to find it.");
    // The suffix keeps its leading space and reaches 100 only at a full 1.0.
    EXPECT_EQ(ui::ReadyStep::progressSuffix(1.0), " (100%)");
    EXPECT_EQ(ui::ReadyStep::progressSuffix(0.0), " (0%)");
}

TEST_F(OnboardingStepsTest, TheReadyPageRedrawsAndItsSwitchWritesTheChoice) {
    shown();
    goTo(Step::ready);
    auto* page = stepAs<ui::ReadyStep>();
    // The page redraws on a model change while it is shown, with no navigation.
    model->setModelState(ModelState::downloading(0.5));
    EXPECT_TRUE(page->body().contains("(17%)"));
    EXPECT_TRUE(page->launchSwitch()->isOn());
    // Clicking the toggle writes false into the onboarding state only; the login item is changed
    // later, when the step is left.
    page->launchSwitch()->toggle()->click();
    EXPECT_FALSE(state().launchAtLogin());
    EXPECT_EQ(page->launchSwitch()->toggle()->accessibleName(), "Open Quillark when you log in");
    // The item is made enabled just before leaving, so next() has a registration to undo: one
    // unregister call, and the item ends not registered.
    loginItem.setStatus(LoginItem::Status::enabled);
    state().next();
    EXPECT_EQ(loginItem.unregisterCalls, 1);
    EXPECT_EQ(loginItem.status(), LoginItem::Status::notRegistered);
}

TEST_F(OnboardingStepsTest, TurningTheSwitchOffAndClosingChangesNothing) {
    shown();
    goTo(Step::ready);
    // Here the switch goes off and the window closes instead of next(). Neither register nor
    // unregister runs, so closing early leaves the login item as it was.
    stepAs<ui::ReadyStep>()->launchSwitch()->setOn(false);
    loginItem.setStatus(LoginItem::Status::enabled);
    controller().window()->close();
    EXPECT_EQ(loginItem.unregisterCalls, 0);
    EXPECT_EQ(loginItem.registerCalls, 0);
}

}  // namespace
}  // namespace quillark::test
