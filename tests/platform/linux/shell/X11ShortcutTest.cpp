// Global shortcuts against a real X server: keys come from xdotool (XTest), a
// second X client plays the program that already holds the key.
#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "fakes/MemoryLog.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/linux/shell/XcbShortcutRegistry.h"
#include "platform/linux/system/QtMainExecutor.h"
#include "x11/X11KeyHolder.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

using test::KeyHolder;
using test::runToEnd;
using test::waitUntil;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

class X11ShortcutTest : public ::testing::Test {
  protected:
    std::unique_ptr<XcbShortcutRegistry> makeRegistry(XcbShortcutRegistry::Timing timing = {}) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        auto registry = std::make_unique<XcbShortcutRegistry>(
            x11->connection(), x11->display(), defaults_,
            std::map<std::string, std::optional<std::string>>{{"quickSearch", "Ctrl+Alt+V"},
                                                              {"pauseCapture", std::nullopt}},
            main_, log_, timing);
        registry->onKeyUp("quickSearch", [this] { ++presses_; });
        return registry;
    }
    // Lets the event loop run for a moment; the key must not have acted meanwhile.
    void settle() {
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    QObject context_;
    QtMainExecutor main_{&context_};
    test::MemoryLog log_;
    test::MemoryUserDefaults defaults_;
    int presses_ = 0;
};

TEST_F(X11ShortcutTest, RunsTheHandlerOnceOnReleaseAndFollowsANewShortcut) {
    auto registry = makeRegistry();
    ASSERT_TRUE(registry->isGrabbed("quickSearch"));

    runToEnd("xdotool", {"keydown", "ctrl+alt+v"});
    settle();
    EXPECT_EQ(presses_, 0) << "the handler runs on release, not on press";
    runToEnd("xdotool", {"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 1; }));

    // With CapsLock on the grab still holds.
    runToEnd("xdotool", {"key", "Caps_Lock"});
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 2; }));
    runToEnd("xdotool", {"key", "Caps_Lock"});

    registry->setShortcut("quickSearch", "Ctrl+Shift+F9");
    EXPECT_EQ(registry->displayString("quickSearch"), "Ctrl+Shift+F9");
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    runToEnd("xdotool", {"key", "ctrl+shift+F9"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 3; }));
    settle();
    EXPECT_EQ(presses_, 3) << "the old key is let go";

    registry->setSuspended(true);
    runToEnd("xdotool", {"key", "ctrl+shift+F9"});
    settle();
    EXPECT_EQ(presses_, 3);
}

// One key on two names is one X grab: clearing one name leaves the key
// working for the other.
TEST_F(X11ShortcutTest, AKeyTwoNamesShareStaysGrabbedUntilTheLastLetsItGo) {
    auto registry = makeRegistry();
    int pauses = 0;
    registry->onKeyUp("pauseCapture", [&] { ++pauses; });
    registry->setShortcut("pauseCapture", "Ctrl+Alt+V");
    registry->setShortcut("pauseCapture", std::nullopt);

    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 1; }));
    EXPECT_EQ(pauses, 0);

    registry->setShortcut("pauseCapture", "Ctrl+Alt+V");
    registry->setShortcut("quickSearch", "Ctrl+Alt+K");
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return pauses == 1; }));
}

TEST_F(X11ShortcutTest, TakesTheKeyOverOnceTheProgramHoldingItQuits) {
    KeyHolder other;
    auto registry = makeRegistry({std::chrono::milliseconds(100), std::chrono::seconds(60)});
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
    EXPECT_TRUE(registry->isTaken("quickSearch")) << "said at once, while the retries go on";
    int heard = 0;
    registry->addChangeObserver([&](const std::string& name) { heard += name == "quickSearch"; });
    other.quit();
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    EXPECT_FALSE(registry->isTaken("quickSearch"));
    EXPECT_EQ(heard, 1);
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 1; }));
}

// A previous instance may take longer to quit than the usual retries last:
// while it still runs, its key is tried again and again.
TEST_F(X11ShortcutTest, KeepsTryingWhileThePreviousHolderIsStillQuitting) {
    KeyHolder other;
    bool holderQuitting = true;
    auto registry = makeRegistry({std::chrono::milliseconds(50), std::chrono::milliseconds(100)});
    registry->retryWhile([&] { return holderQuitting; });
    settle();
    settle();
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
    EXPECT_FALSE(log_.contains(LogLevel::error, "is taken by another program"))
        << "no conflict while the holder is quitting";
    EXPECT_FALSE(registry->isTaken("quickSearch"));
    other.quit();
    holderQuitting = false;
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return presses_ == 1; }));
}

// A key another program holds is taken at once, and a free one is not.
TEST_F(X11ShortcutTest, AKeyAnotherProgramHoldsIsTakenAndAFreeOneIsNot) {
    KeyHolder other('k');
    auto registry = makeRegistry();
    ASSERT_TRUE(registry->isGrabbed("quickSearch"));
    std::vector<bool> heard;
    registry->addChangeObserver([&](const std::string& name) {
        if (name == "quickSearch") {
            heard.push_back(registry->isTaken(name));
        }
    });

    registry->setShortcut("quickSearch", "Ctrl+Alt+K");
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
    EXPECT_TRUE(registry->isTaken("quickSearch"));
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.back()) << "observers hear it is taken";
    registry->setShortcut("quickSearch", "Ctrl+Alt+J");
    EXPECT_TRUE(registry->isGrabbed("quickSearch"));
    EXPECT_FALSE(registry->isTaken("quickSearch"));
    EXPECT_FALSE(heard.back());
}

TEST_F(X11ShortcutTest, LogsAConflictThatStaysAndGoesOn) {
    KeyHolder other;
    auto registry = makeRegistry({std::chrono::milliseconds(50), std::chrono::milliseconds(200)});
    ASSERT_TRUE(waitUntil([&] {
        return log_.contains(LogLevel::error,
                             "The shortcut Ctrl+Alt+V for quickSearch is taken by another program");
    }));
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
}

}  // namespace
}  // namespace quillark
