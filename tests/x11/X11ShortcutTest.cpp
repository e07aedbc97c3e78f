// Global shortcuts against a real X server: keys come from xdotool (XTest), a
// second X client plays the program that already holds the key.
#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "X11Support.h"
#include "fakes/MemoryLog.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/linux/QtMainExecutor.h"
#include "platform/linux/XcbShortcutRegistry.h"

namespace quillark {
namespace {

using test::runToEnd;
using test::waitUntil;

// Registers the QApplication that the registry's connection and every waitUntil below depend on;
// gtest sets it up before any test runs.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

// Another X client holding Ctrl+Alt+V (keycode of "v" with Control and Mod1), as
// a previous instance of the application would.
class OtherClient {
  public:
    // Opens its own X connection, so its grab belongs to a client apart from the Qt one the
    // registry uses.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        // Find the keycode whose first keysym is "v".
        const auto cookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                                     setup->max_keycode - setup->min_keycode + 1);
        auto* reply = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            // Each keycode has keysyms_per_keycode entries, so its first keysym sits at (code -
            // min_keycode) * keysyms_per_keycode; with 4 per keycode and code = min_keycode + 3
            // that is index 12. The Latin keysym for v equals the character value 'v'.
            if (syms[(code - setup->min_keycode) * reply->keysyms_per_keycode] == 'v') {
                // Grabs every keycode whose first keysym is v, only with exactly Control and Mod1
                // held.
                xcb_grab_key(connection_, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                             static_cast<xcb_keycode_t>(code), XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
            }
        }
        std::free(reply);
        // A request that waits for a reply makes the server handle the grab first, so the registry
        // built next already finds the key taken.
        xcb_aux_sync();
    }
    // Safe after an explicit quit(): quit() clears connection_, so the connection is not closed
    // twice.
    ~OtherClient() { quit(); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    void quit() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

  private:
    void xcb_aux_sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // Closing this connection makes the server release its grabs, which is what frees the key in
    // the tests.
    xcb_connection_t* connection_;
};

class X11ShortcutTest : public ::testing::Test {
  protected:
    std::unique_ptr<XcbShortcutRegistry> makeRegistry(XcbShortcutRegistry::Timing timing = {}) {
        // Builds on the QApplication's own X connection and display, so the registry's key events
        // are handled while waitUntil runs the event loop.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        auto registry = std::make_unique<XcbShortcutRegistry>(
            x11->connection(), x11->display(), defaults_,
            std::map<std::string, std::optional<std::string>>{{"quickSearch", "Ctrl+Alt+V"},
                                                              {"pauseCapture", std::nullopt}},
            main_, log_, timing);
        // Every handler run bumps presses_, which the tests count.
        registry->onKeyUp("quickSearch", [this] { ++presses_; });
        return registry;
    }
    // Lets the event loop run for a moment; the key must not have acted meanwhile.
    void settle() {
        // The condition never holds, so this always waits the full 300 ms and the false result is
        // ignored.
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    QObject context_;
    // Declared after context_ and so built after it, since members are constructed in declaration
    // order.
    QtMainExecutor main_{&context_};
    test::MemoryLog log_;
    test::MemoryUserDefaults defaults_;
    int presses_ = 0;
};

TEST_F(X11ShortcutTest, RunsTheHandlerOnceOnReleaseAndFollowsANewShortcut) {
    auto registry = makeRegistry();
    ASSERT_TRUE(registry->isGrabbed("quickSearch"));

    // Only the press goes out; the release is sent separately after the check below.
    runToEnd("xdotool", {"keydown", "ctrl+alt+v"});
    settle();
    EXPECT_EQ(presses_, 0) << "the handler runs on release, not on press";
    runToEnd("xdotool", {"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 1; }));

    // With CapsLock on the grab still holds.
    runToEnd("xdotool", {"key", "Caps_Lock"});
    // CapsLock is now on, so the press also carries the Lock modifier.
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 2; }));
    // Turns CapsLock off again so later presses carry no Lock.
    runToEnd("xdotool", {"key", "Caps_Lock"});

    registry->setShortcut("quickSearch", "Ctrl+Shift+F9");
    EXPECT_EQ(registry->displayString("quickSearch"), "Ctrl+Shift+F9");
    // The old key is pressed before the new one, so if it still acted the count would reach 4
    // before the check at 112.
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

TEST_F(X11ShortcutTest, TakesTheKeyOverOnceTheProgramHoldingItQuits) {
    OtherClient other;
    // With these timings the test expects the key to be grabbed soon after the holder quits.
    auto registry = makeRegistry({std::chrono::milliseconds(100), std::chrono::seconds(60)});
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
    other.quit();
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return presses_ == 1; }));
}

// A previous instance may take longer to quit than the usual retries last:
// while it still runs, its key is tried again and again.
TEST_F(X11ShortcutTest, KeepsTryingWhileThePreviousHolderIsStillQuitting) {
    OtherClient other;
    bool holderQuitting = true;
    auto registry = makeRegistry({std::chrono::milliseconds(50), std::chrono::milliseconds(100)});
    // holderQuitting is captured by reference; it is declared before registry, so it outlives it.
    registry->retryWhile([&] { return holderQuitting; });
    // Together about 600 ms, past the 100 ms given as the second timing value.
    settle();
    settle();
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
    EXPECT_FALSE(log_.contains(LogLevel::error, "is taken by another program"))
        << "no conflict while the holder is quitting";
    other.quit();
    // The holder quits before the flag clears, so the registry can grab the key as soon as it
    // stops waiting.
    holderQuitting = false;
    ASSERT_TRUE(waitUntil([&] { return registry->isGrabbed("quickSearch"); }));
    runToEnd("xdotool", {"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return presses_ == 1; }));
}

TEST_F(X11ShortcutTest, LogsAConflictThatStaysAndGoesOn) {
    OtherClient other;
    auto registry = makeRegistry({std::chrono::milliseconds(50), std::chrono::milliseconds(200)});
    // With the holder never quitting and no retryWhile, the test expects the conflict to be logged
    // at error level.
    ASSERT_TRUE(waitUntil([&] {
        return log_.contains(LogLevel::error,
                             "The shortcut Ctrl+Alt+V for quickSearch is taken by another program");
    }));
    EXPECT_FALSE(registry->isGrabbed("quickSearch"));
}

}  // namespace
}  // namespace quillark
