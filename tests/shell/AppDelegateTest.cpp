// The delegate's launch, hotkeys, taskbar menu, activation policy and the
// clear-history question, offscreen, with fakes recording into one journal.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

#include "ShellFixture.h"
#include "app/MenuHoverPreview.h"
#include "platform/Eventually.h"
#include "store/StoreTestSupport.h"
#include "ui/library/LibraryWindow.h"
#include "ui/library/LibraryWindowController.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark {
namespace {

using test::ShellFixture;

// Registers the widget environment once for the shell tests; MenuBarMenuTest's QApplication comes
// from here too.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::WidgetEnvironment);

// Adds nothing: launched(), the journal, the fakes and settle() all come from ShellFixture.
class AppDelegateTest : public ShellFixture {};

TEST_F(AppDelegateTest, LaunchesInOrderAndShowsOnboardingOnFirstStart) {
    AppDelegate& d = launched();
    // The journal fixes the whole launch order: single-instance handling, updater, model, hover
    // preview, key-up handlers for both hotkeys, the panel built ahead, window observing,
    // activation policy and finally onboarding.
    const std::vector<std::string> expected = {
        "step singleInstance", "terminateOthers", "listen", "step updater", "updater.start",
        "step model", "step menuHoverPreview", "step hotkeys", "onKeyUp quickSearch",
        "onKeyUp pauseCapture", "step quickPanelAhead", "step observeWindows",
        "step activationPolicy", "setPolicy 1", "step onboarding",
        // The onboarding window becomes the active titled window.
        "setPolicy 0"};
    EXPECT_EQ(journal.entries, expected);
    EXPECT_NE(d.model().database(), nullptr);
    EXPECT_NE(d.menuHoverPreview(), nullptr);
    ASSERT_NE(d.onboarding(), nullptr);
    ASSERT_NE(d.onboarding()->window(), nullptr);
    EXPECT_TRUE(d.onboarding()->window()->isVisible());
    EXPECT_EQ(d.onboarding()->window()->windowTitle(), "Welcome to Quillark");
    EXPECT_EQ(d.onboarding()->window()->size(), QSize(680, 600));

    // A later launch asks this one to quit: the keys and the socket go first.
    journal.entries.clear();
    // Stands in for a later launch asking this instance to quit; the socket is closed before quit,
    // and keysHeldAtQuit shows the hotkeys were already released when quit ran.
    singleInstance.requestQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"close", "quit"}));
    EXPECT_FALSE(keysHeldAtQuit);
    // fireKeyUp returns false when no handler ran, so this proves the hotkey handlers are gone.
    EXPECT_FALSE(shortcuts.fireKeyUp("quickSearch")) << "no hotkey runs once quitting began";
}

TEST_F(AppDelegateTest, QuitAsksTheBackgroundWorkToStopAndWaitsForNone) {
    // Marks the user onboarded so no onboarding window opens during the launch.
    platform.defaults.persistent["onboarded"] = true;
    // The model download runs until it is asked to stop.
    std::atomic<bool> downloading = false;
    std::atomic<bool> downloadStopped = false;
    // The stub download spins until its stop token is requested, so the test can see whether
    // quitting asks it to stop.
    options.model.smartSearch.downloadTextModel = [&](const ModelDownloader::Progress&,
                                                      std::stop_token stop) {
        downloading = true;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        downloadStopped = true;
        return std::filesystem::path();
    };
    AppDelegate& d = launched();
    d.model().enableSmartSearch();
    settle();
    // Waits until the download thread is really running before quitting.
    ASSERT_TRUE(test::eventually([&] { return downloading.load(); }));
    journal.entries.clear();
    d.terminate();
    // terminate shows only the normal close-then-quit journal; the download's stop is checked
    // afterwards, so terminate is not required to wait for it.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"close", "quit"}));
    EXPECT_FALSE(keysHeldAtQuit);
    EXPECT_TRUE(test::eventually([&] { return downloadStopped.load(); }));
}

// Starting the program while it runs is how a user asks to see it.
TEST_F(AppDelegateTest, ALaunchThatEndedARunningInstanceShowsTheLibraryUnlessOnboardingShows) {
    // The library shows only when an instance ran before and the user is onboarded; onboarding
    // shows whenever the user is not onboarded, whatever ran before.
    const struct {
        bool runningBefore;
        bool onboarded;
        bool library;
        bool onboarding;
    } cases[] = {
        {true, true, true, false},
        {true, false, false, true},
        {false, true, false, false},
        {false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "running before " << c.runningBefore << ", onboarded " << c.onboarded);
        // Each case launches a new delegate, so the journal is cleared first.
        journal.entries.clear();
        singleInstance.runningBefore = c.runningBefore;
        platform.defaults.persistent["onboarded"] = c.onboarded;
        AppDelegate& d = launched();
        const bool libraryShown =
            d.library().window() != nullptr && d.library().window()->isVisible();
        EXPECT_EQ(libraryShown, c.library);
        EXPECT_EQ(d.onboarding() != nullptr, c.onboarding);
        if (c.library) {
            // A shown library is a titled window, so the activation policy becomes regular.
            EXPECT_EQ(policy.policy(), ActivationPolicyValue::regular);
        }
        // Closing every window and destroying the delegate lets the next case launch from a clean
        // start.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        delegate.reset();
        settle();
    }
}

TEST_F(AppDelegateTest, OnboardedSkipsOnboarding) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    // With onboarding skipped the launch ends at the activation-policy step, and no later change
    // follows.
    EXPECT_EQ(journal.entries.back(), "setPolicy 1");
    EXPECT_EQ(d.onboarding(), nullptr);
}

TEST_F(AppDelegateTest, TheTestVariableStopsTheLaunchEvenWhenEmpty) {
    ::setenv(AppDelegate::kTestConfigurationVariable, "", 1);
    AppDelegate& d = launched();
    ::unsetenv(AppDelegate::kTestConfigurationVariable);
    // Nothing of the launch ran: no journal entry, no database, no hotkey handler and no
    // onboarding.
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_EQ(d.model().database(), nullptr);
    EXPECT_FALSE(shortcuts.hasHandler("quickSearch"));
    EXPECT_EQ(d.onboarding(), nullptr);
}

TEST_F(AppDelegateTest, TheHotkeyTogglesThePanelUnlessOnboardingTestsIt) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    QWidget& panel = d.quickPanel().panel();
    // ASSERT because the rest depends on a handler being registered.
    ASSERT_TRUE(shortcuts.fireKeyUp("quickSearch"));
    EXPECT_TRUE(panel.isVisible());
    // A second press of the hotkey hides the panel it showed.
    shortcuts.fireKeyUp("quickSearch");
    EXPECT_FALSE(panel.isVisible());

    // The taskbar's "Smart Search" only ever shows.
    d.dockQuickSearch();
    // The taskbar item never hides: two calls leave the panel shown.
    d.dockQuickSearch();
    EXPECT_TRUE(panel.isVisible());
    shortcuts.fireKeyUp("quickSearch");
    EXPECT_FALSE(panel.isVisible());

    // On onboarding's shortcut step the hotkey reaches the tester alone.
    d.showOnboarding();
    int tests = 0;
    // While a tester is set, the hotkey calls it instead of toggling the panel.
    d.onboarding()->state().hotkeyTester = [&] { ++tests; };
    shortcuts.fireKeyUp("quickSearch");
    EXPECT_EQ(tests, 1);
    EXPECT_FALSE(panel.isVisible());
    // Clearing the tester gives the hotkey back to the panel.
    d.onboarding()->state().hotkeyTester = nullptr;
    shortcuts.fireKeyUp("quickSearch");
    EXPECT_TRUE(panel.isVisible());
    panel.close();
}

// The first hotkey shows a panel built beforehand, while nothing waited on
// it; nothing of it is built on the way to capture.
TEST_F(AppDelegateTest, ThePanelIsBuiltAfterLaunchAndTheHotkeyShowsItAsBuilt) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    const auto panels = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            count += qobject_cast<ui::QuickPanel*>(window) != nullptr ? 1 : 0;
        }
        return count;
    };
    // Launch builds no panel window; building waits for the delay below.
    EXPECT_EQ(panels(), 0);
    // Advances the fake main-thread clock past the build delay, then lets the queued work run.
    platform.main.advance(ui::QuickPanelController::kBuildAfterLaunch);
    settle();
    ASSERT_EQ(panels(), 1);
    const ui::QuickSearchView* ahead = d.quickPanel().view();
    ASSERT_NE(ahead, nullptr);
    // Built but never shown yet, so the first hotkey is not what builds it.
    EXPECT_FALSE(ahead->wasShown());
    EXPECT_FALSE(d.quickPanel().panel().isVisible());

    ASSERT_TRUE(shortcuts.fireKeyUp("quickSearch"));
    EXPECT_TRUE(d.quickPanel().panel().isVisible());
    // The hotkey shows the view built ahead, not a new one.
    EXPECT_EQ(d.quickPanel().view(), ahead);
    EXPECT_TRUE(ahead->wasShown());
    d.quickPanel().panel().close();
}

TEST_F(AppDelegateTest, PauseTogglesTwiceBackAndTheTaskbarMenuShowsIt) {
    AppDelegate& d = launched();
    shortcuts.setShortcut("pauseCapture", "Ctrl+Alt+P");
    shortcuts.fireKeyUp("pauseCapture");
    EXPECT_TRUE(d.model().settings().isPaused());
    auto menu = d.makeDockMenu();
    using test::MenuRow;
    // Each row is text, shortcut text, enabled and a fourth flag; that flag is true for Pause
    // Capture only while capture is paused.
    EXPECT_EQ(test::rowsOf(*menu), (std::vector<MenuRow>{{"Smart Search", "", true, false},
                                                         {"Open Library", "", true, false},
                                                         {"Pause Capture", "", true, true}}));
    // Triggering the third row unpauses and writes false to the stored setting.
    menu->actions().at(2)->trigger();
    EXPECT_FALSE(d.model().settings().isPaused());
    EXPECT_EQ(platform.defaults.boolValue("capture.isPaused"), false);
    EXPECT_FALSE(test::rowsOf(*d.makeDockMenu()).at(2) == MenuRow("Pause Capture", "", true, true));

    // The second row opens the library window.
    menu->actions().at(1)->trigger();
    ASSERT_NE(d.library().window(), nullptr);
    EXPECT_TRUE(d.library().window()->isVisible());
    d.library().window()->close();
}

TEST_F(AppDelegateTest, TheTaskbarEntryFollowsTitledWindows) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::accessory);

    // The panel alone never brings the taskbar entry.
    d.quickPanel().show();
    d.updateActivationPolicy();
    // The panel is not a titled window, so the policy stays accessory.
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::accessory);

    // A titled window does; closing the last one takes it away again.
    d.library().show();
    d.updateActivationPolicy();
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::regular);
    d.library().window()->close();
    // Closing the library changes the policy without a call to updateActivationPolicy, so closing
    // triggers the update itself.
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::accessory);

    // Unless "dock.always" keeps it.
    d.model().settings().setShowInDock(true);
    d.library().show();
    d.updateActivationPolicy();
    d.library().window()->close();
    EXPECT_EQ(policy.policy(), ActivationPolicyValue::regular);
    d.quickPanel().panel().close();

    // The value is only set when it changes.
    const int changes = policy.changes;
    // Calling again with nothing changed must leave the change count as it was.
    d.updateActivationPolicy();
    EXPECT_EQ(policy.changes, changes);
}

// How the titled windows of the moment set the taskbar entry, through the
// events the windows really get (activation, close, minimise, hide).
TEST_F(AppDelegateTest, TheTaskbarEntryIgnoresMinimisingAndAlerts) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    const auto activate = [](QWidget& window) {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &event);
    };
    const auto showLibrary = [&]() -> QWidget& {
        d.library().show();
        QWidget& window = *d.library().window();
        activate(window);
        return window;
    };
    // Kept outside the lambdas so the dialog stays alive while events are processed, and is
    // destroyed after each case.
    std::unique_ptr<QWidget> alert;
    const struct {
        const char* what;
        std::function<void()> act;
        ActivationPolicyValue expected;
        bool changes;
    } cases[] = {
        {"library shown", [&] { showLibrary(); }, ActivationPolicyValue::regular, true},
        {"library minimised", [&] { showLibrary().showMinimized(); },
         ActivationPolicyValue::regular, true},
        {"library closed", [&] { showLibrary().close(); }, ActivationPolicyValue::accessory, true},
        {"library hidden", [&] { showLibrary().hide(); }, ActivationPolicyValue::accessory, true},
        {"message box",
         [&] {
             alert = std::make_unique<QMessageBox>(QMessageBox::Information, "Quillark", "Hello");
             alert->show();
             activate(*alert);
         },
         ActivationPolicyValue::accessory, false},
        {"file chooser",
         [&] {
             auto chooser = std::make_unique<QFileDialog>();
             // A non-native dialog is a real QWidget that gets the activation event sent to it.
             chooser->setOption(QFileDialog::DontUseNativeDialog);
             alert = std::move(chooser);
             alert->show();
             activate(*alert);
         },
         ActivationPolicyValue::accessory, false},
        {"message box over the library",
         [&] {
             showLibrary();
             alert = std::make_unique<QMessageBox>(QMessageBox::Information, "Quillark", "Hello");
             alert->show();
             activate(*alert);
             alert->close();
         },
         ActivationPolicyValue::regular, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start from accessory for its expected change flag to mean anything.
        ASSERT_EQ(policy.policy(), ActivationPolicyValue::accessory);
        const int before = policy.changes;
        c.act();
        // Lets queued reactions to the window events update the policy before it is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(policy.policy(), c.expected);
        EXPECT_EQ(policy.changes != before, c.changes);
        alert.reset();
        if (d.library().window() != nullptr) {
            // showNormal undoes a minimise before the close, so the next case starts from a normal
            // library window.
            d.library().window()->showNormal();
            d.library().window()->close();
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(AppDelegateTest, ReopenShowsTheLibraryAndDeclines) {
    AppDelegate& d = launched();
    // After showing the library, the delegate answers false to the reopen request.
    EXPECT_FALSE(d.applicationShouldHandleReopen(true));
    ASSERT_NE(d.library().window(), nullptr);
    EXPECT_TRUE(d.library().window()->isVisible());
    d.library().window()->close();
}

TEST_F(AppDelegateTest, ClosingOnboardingLetsGoOfItsControllerAndTester) {
    AppDelegate& d = launched();
    ASSERT_NE(d.onboarding(), nullptr);
    d.onboarding()->state().hotkeyTester = [] {};
    d.onboarding()->state().close();
    settle();
    // Closing onboarding drops its controller once events have settled.
    EXPECT_EQ(d.onboarding(), nullptr);
    d.showOnboarding();
    ASSERT_NE(d.onboarding(), nullptr);
    // A controller made again does not inherit the earlier tester.
    EXPECT_FALSE(d.onboarding()->state().hotkeyTester);
    EXPECT_TRUE(d.onboarding()->window()->isVisible());
    d.onboarding()->state().close();
    settle();
}

TEST_F(AppDelegateTest, ClearHistoryAsksAndCancelDeletesNothing) {
    platform.defaults.persistent["onboarded"] = true;
    AppDelegate& d = launched();
    AppDatabase& db = *d.model().database();
    Clip pinned = test::textClip("keep me", test::at(1));
    // A pinned clip must survive clearing.
    pinned.pinned = true;
    test::insert(db, pinned);
    test::insert(db, test::textClip("lose me", test::at(2)));
    // Counts clips through the listing with a limit of 100, far above the two inserted.
    const auto count = [&] {
        return db.writer().read([](Connection& c) {
            return AppDatabase::plainListing(c, ClipFilter{}, ClipSort::lastUsed, 100).size();
        });
    };

    // Cancel: the question is asked but nothing is deleted.
    confirm.answer = false;
    d.confirmClearHistory();
    settle();
    EXPECT_EQ(count(), 2u);
    ASSERT_EQ(confirm.requests.size(), 1u);
    const ConfirmRequest& asked = confirm.requests[0];
    EXPECT_EQ(asked.message, "Clear clipboard history?");
    EXPECT_EQ(asked.informativeText,
              "All clips except pinned ones will be deleted. This can't be undone.");
    EXPECT_EQ(asked.confirmTitle, "Clear History");
    EXPECT_EQ(asked.cancelTitle, "Cancel");
    EXPECT_TRUE(asked.destructive);

    confirm.answer = true;
    d.confirmClearHistory();
    settle();
    // Confirming deletes only the unpinned clip.
    EXPECT_EQ(count(), 1u);
}

}  // namespace
}  // namespace quillark
