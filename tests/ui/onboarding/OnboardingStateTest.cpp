#include <QCoreApplication>
#include <QSignalSpy>

#include "OnboardingFixture.h"

namespace quillark::test {
namespace {

using Step = ui::OnboardingState::Step;

class OnboardingStateTest : public OnboardingFixture {};

TEST_F(OnboardingStateTest, NavigatesForwardAndBackOneStepAtATime) {
    struct Case {
        Step from;
        bool forward;
        Step to;
        bool tester;
    };
    const Case cases[] = {
        {Step::welcome, false, Step::welcome, false},
        {Step::welcome, true, Step::clipboard, false},
        {Step::clipboard, true, Step::autoPaste, false},
        {Step::autoPaste, true, Step::shortcut, true},
        {Step::shortcut, true, Step::ready, false},
        {Step::ready, false, Step::shortcut, true},
        {Step::shortcut, false, Step::autoPaste, false},
        {Step::autoPaste, false, Step::clipboard, false},
        {Step::clipboard, false, Step::welcome, false},
    };
    ui::OnboardingState& s = state();
    for (const Case& c : cases) {
        s.go(c.from);
        c.forward ? s.next() : s.back();
        EXPECT_EQ(s.step(), c.to) << static_cast<int>(c.from) << (c.forward ? " next" : " back");
        EXPECT_EQ(static_cast<bool>(s.hotkeyTester), c.tester) << static_cast<int>(c.to);
    }
    EXPECT_EQ(closedCalls, 0);
}

TEST_F(OnboardingStateTest, NextOnReadyFinishesAndClosesTheWindow) {
    shown();
    goTo(Step::ready);
    state().next();
    EXPECT_EQ(state().step(), Step::ready);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_EQ(controller().window(), nullptr);
    EXPECT_FALSE(state().hotkeyTester);
}

TEST_F(OnboardingStateTest, GetStartedStoresOnboardedThenEnablesSmartSearchOnce) {
    started();
    std::vector<std::string> order;
    QObject::connect(&model->settings(), &ObservableSettings::onboardedChanged,
                     [&] { order.push_back("onboarded"); });
    QObject::connect(model.get(), &AppModel::modelStateChanged,
                     [&] { order.push_back("smart search"); });
    state().next();
    EXPECT_EQ(order, (std::vector<std::string>{"onboarded", "smart search"}));
    EXPECT_TRUE(platform.defaults.boolForKey("onboarded"));
    EXPECT_EQ(model->modelState(), ModelState::downloading(0));
    state().next();
    state().back();
    state().back();
    EXPECT_EQ(order.size(), 2U);
}

TEST_F(OnboardingStateTest, HotkeyWorkedStaysOnceSet) {
    ui::OnboardingState& s = state();
    QSignalSpy spy(&s, &ui::OnboardingState::hotkeyWorkedChanged);
    goTo(Step::shortcut);
    s.hotkeyTester();
    s.hotkeyTester();
    EXPECT_TRUE(s.hotkeyWorked());
    EXPECT_EQ(spy.count(), 1);
    s.next();
    s.back();
    EXPECT_TRUE(s.hotkeyWorked());
}

TEST_F(OnboardingStateTest, FinishAppliesLaunchAtLoginOnlyWhenItDiffers) {
    struct Case {
        bool choice;
        LoginItem::Status status;
        int registers;
        int unregisters;
    };
    const Case cases[] = {
        {true, LoginItem::Status::enabled, 0, 0},
        {true, LoginItem::Status::notRegistered, 1, 0},
        {false, LoginItem::Status::enabled, 0, 1},
        {false, LoginItem::Status::notRegistered, 0, 0},
        {true, LoginItem::Status::requiresApproval, 1, 0},
    };
    for (const Case& c : cases) {
        FakeLoginItem item;
        item.setStatus(c.status);
        ui::OnboardingState s(started(), ui::OnboardingServices{shortcuts, item});
        int closes = 0;
        s.close = [&] { ++closes; };
        s.setLaunchAtLogin(c.choice);
        s.finish();
        EXPECT_EQ(item.registerCalls, c.registers) << c.choice << static_cast<int>(c.status);
        EXPECT_EQ(item.unregisterCalls, c.unregisters) << c.choice << static_cast<int>(c.status);
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(OnboardingStateTest, AFailedLoginItemChangeIsLoggedAndTheWindowClosesAnyway) {
    shown();
    loginItem.failure = "no autostart folder";
    goTo(Step::ready);
    state().next();
    EXPECT_EQ(closedCalls, 1);
    bool logged = false;
    for (const LogEntry& entry : platform.log.entries()) {
        logged |= entry.fullMessage == "Launch at login change failed: no autostart folder";
    }
    EXPECT_TRUE(logged);
}

TEST_F(OnboardingStateTest, ThePollFollowsThePlatformEverySecondAndStopsWhenTheWindowCloses) {
    platform.access.value = PasteboardAccess::askEachTime;
    platform.accessibility.trusted = false;
    shown();
    EXPECT_EQ(model->accessBehavior(), PasteboardAccess::askEachTime);
    EXPECT_FALSE(state().autoPasteTrusted());

    platform.access.value = PasteboardAccess::alwaysAllow;
    platform.accessibility.trusted = true;
    platform.main.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(state().autoPasteTrusted());
    platform.main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model->accessBehavior(), PasteboardAccess::alwaysAllow);
    EXPECT_TRUE(state().autoPasteTrusted());

    platform.accessibility.trusted = false;
    platform.main.advance(std::chrono::seconds(1));
    EXPECT_FALSE(state().autoPasteTrusted());

    controller().window()->close();
    EXPECT_FALSE(state().polling());
    const int reads = platform.access.reads;
    platform.main.advance(std::chrono::seconds(5));
    EXPECT_EQ(platform.access.reads, reads);
}

TEST_F(OnboardingStateTest, ClosingOnWelcomeLeavesOnboardingToTheNextStart) {
    shown();
    controller().window()->close();
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(model->settings().onboarded());
    EXPECT_EQ(model->modelState(), ModelState::notDownloaded());
}

TEST_F(OnboardingStateTest, ClosingOnALaterStepIsTheEndOfOnboarding) {
    shown();
    goTo(Step::shortcut);
    ASSERT_TRUE(state().hotkeyTester);
    controller().window()->close();
    EXPECT_FALSE(state().hotkeyTester);
    EXPECT_EQ(loginItem.registerCalls, 0);
    // What the next start reads.
    MemoryUserDefaults& defaults = platform.defaults;
    EXPECT_TRUE(defaults.boolForKey("onboarded"));
}

TEST_F(OnboardingStateTest, ShowTwiceKeepsOneWindow) {
    shown();
    QWidget* first = controller().window();
    controller().show();
    EXPECT_EQ(controller().window(), first);
    EXPECT_EQ(first->windowTitle(), "Welcome to Quillark");
    EXPECT_EQ(first->size(), QSize(680, 600));
    EXPECT_TRUE(first->inherits("QDialog"));
}

}  // namespace
}  // namespace quillark::test
