#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "SettingsFixture.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/LaunchAtLogin.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark {
namespace {

using Status = LoginItem::Status;

class GeneralSettingsTest : public test::SettingsFixture {
  protected:
    ui::GeneralSettingsView& general() { return *makeView().general(); }
};

TEST_F(GeneralSettingsTest, TogglesAndPickerWriteTheirSettingsAndFollowOutsideChanges) {
    auto& tab = general();
    ObservableSettings& settings = model->settings();

    tab.pauseCapture()->click();
    EXPECT_TRUE(settings.isPaused());
    settings.setIsPaused(false);  // e.g. the pause hotkey
    EXPECT_FALSE(tab.pauseCapture()->isChecked());
    settings.setIsPaused(true);
    EXPECT_TRUE(tab.pauseCapture()->isChecked());

    EXPECT_EQ(tab.showInTaskbar()->currentText(), "Only while a window is open");
    tab.showInTaskbar()->setCurrentIndex(1);
    emit tab.showInTaskbar()->activated(1);
    EXPECT_TRUE(settings.showInDock());
    EXPECT_TRUE(platform.defaults.boolForKey("dock.always"));
    settings.setShowInDock(false);
    EXPECT_EQ(tab.showInTaskbar()->currentText(), "Only while a window is open");

    // The two recorders edit the two names of the registry, and their fields
    // show what it holds, also after a change made elsewhere.
    auto* quick = tab.findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    auto* pause = tab.findChild<ui::ShortcutRecorder*>("pauseCaptureRecorder");
    ASSERT_TRUE(quick && pause);
    const auto shown = [](ui::ShortcutRecorder* recorder) {
        auto* text = recorder->field()->findChild<QLineEdit*>();
        return text ? text->text() : QString("<no field>");
    };
    EXPECT_EQ(quick->shortcutText(), "Ctrl+Alt+V");
    EXPECT_EQ(shown(quick), "Ctrl+Alt+V");
    EXPECT_EQ(pause->shortcutText(), "");
    EXPECT_EQ(shown(pause), "");
    shortcuts.setShortcut("pauseCapture", "Ctrl+Alt+P");
    EXPECT_EQ(pause->shortcutText(), "Ctrl+Alt+P");
    EXPECT_EQ(shown(pause), "Ctrl+Alt+P");
    EXPECT_EQ(shown(quick), "Ctrl+Alt+V");
    shortcuts.setShortcut("quickSearch", std::nullopt);
    EXPECT_EQ(shown(quick), "");
    EXPECT_EQ(shown(pause), "Ctrl+Alt+P");
}

// One key can start only one of the two: each recorder refuses the other's
// chord and says whose it is.
TEST_F(GeneralSettingsTest, EachRecorderRefusesTheOthersChord) {
    auto& tab = general();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* quick = tab.findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    auto* pause = tab.findChild<ui::ShortcutRecorder*>("pauseCaptureRecorder");
    ASSERT_TRUE(quick && pause);

    pause->field()->setFocus();
    QTest::keyClick(pause->field(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.shortcut("pauseCapture"), std::nullopt);
    EXPECT_EQ(pause->refusalNotice()->text(), "Ctrl+Alt+V is already the Smart Search shortcut.");
    QTest::keyClick(pause->field(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.shortcut("pauseCapture"), "Ctrl+Alt+P");

    quick->field()->setFocus();
    QTest::keyClick(quick->field(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.shortcut("quickSearch"), "Ctrl+Alt+V");
    EXPECT_EQ(quick->refusalNotice()->text(), "Ctrl+Alt+P is already the Pause capture shortcut.");
}

TEST_F(GeneralSettingsTest, TheLaunchToggleComesToRestOnTheRealStatus) {
    struct Case {
        const char* what;
        bool approval;
        std::optional<std::string> failure;
        bool expectedChecked;
        Status expectedStatus;
    };
    const std::vector<Case> cases = {
        {"registered", false, std::nullopt, true, Status::enabled},
        {"waiting for approval", true, std::nullopt, false, Status::requiresApproval},
        {"failing", false, "disk full", false, Status::notRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loginItem = test::FakeLoginItem();
        loginItem.needsApproval = c.approval;
        loginItem.failure = c.failure;
        platform.log.clear();
        auto* toggle = general().launchAtLogin();
        EXPECT_FALSE(toggle->isChecked());
        toggle->click();
        EXPECT_EQ(toggle->isChecked(), c.expectedChecked);
        EXPECT_EQ(loginItem.status(), c.expectedStatus);
        // One call per click: storing the outcome is not a click of its own.
        EXPECT_EQ(loginItem.registerCalls, 1);
        EXPECT_EQ(loginItem.unregisterCalls, 0);
        EXPECT_EQ(
            platform.log.contains(LogLevel::error, "Launch at login change failed: disk full"),
            c.failure.has_value());
    }

    // Already enabled when the tab is made: on; turning it off unregisters it.
    loginItem = test::FakeLoginItem();
    loginItem.setStatus(Status::enabled);
    auto* toggle = general().launchAtLogin();
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(loginItem.status(), Status::notRegistered);
    EXPECT_EQ(loginItem.unregisterCalls, 1);
}

TEST_F(GeneralSettingsTest, AutoPasteFollowsTheTrustWhenTheApplicationBecomesActive) {
    platform.accessibility.trusted = false;
    auto& tab = general();
    EXPECT_TRUE(tab.autoPasteOff()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.autoPasteOn()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.autoPasteOff()->text().contains("XTest"));

    platform.accessibility.trusted = true;  // e.g. a new X server: nothing changes yet
    EXPECT_TRUE(tab.autoPasteOff()->isVisibleTo(&tab));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(tab.autoPasteOff()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.autoPasteOn()->isVisibleTo(&tab));
    EXPECT_EQ(tab.autoPasteOn()->text(), "On");
}

TEST_F(GeneralSettingsTest, TheTabSpeaksOfXTestAndOffersNothingThatOpensNothing) {
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        platform.accessibility.trusted = trusted;
        auto& tab = general();
        // X11 has no permission to ask for: the only push buttons are the
        // recorders' own "Clear".
        for (const auto* button : tab.findChildren<QAbstractButton*>()) {
            const bool toggle = qobject_cast<const QCheckBox*>(button) != nullptr;
            const bool recorders =
                qobject_cast<const ui::ShortcutRecorder*>(button->parentWidget()) != nullptr;
            EXPECT_TRUE(toggle || recorders) << button->text().toStdString();
        }
        for (const auto* label : tab.findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains("Accessibility") ||
                         label->text().contains("System Settings") || label->text().contains("⌘"))
                << label->text().toStdString();
        }
        EXPECT_EQ(platform.accessibility.prompts, 0);
    }
}

}  // namespace
}  // namespace quillark
