#include <gtest/gtest.h>

#include "fakes/FakeShortcutRegistry.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/ShortcutStore.h"

namespace quillark {
namespace {

TEST(ShortcutStore, DefaultUntilTheUserChoosesAndClearingIsKept) {
    test::MemoryUserDefaults defaults;
    ShortcutStore store(defaults, {{"quickSearch", "Ctrl+Alt+V"}, {"pauseCapture", std::nullopt}});
    EXPECT_EQ(store.shortcut("quickSearch"), "Ctrl+Alt+V");
    EXPECT_EQ(store.shortcut("pauseCapture"), std::nullopt);
    EXPECT_EQ(store.shortcut("unknown"), std::nullopt);
    EXPECT_TRUE(defaults.persistent.empty());  // reading writes nothing

    EXPECT_TRUE(store.setShortcut("quickSearch", "Ctrl+Shift+Space"));
    EXPECT_EQ(defaults.stringValue("shortcuts.quickSearch"), "Ctrl+Shift+Space");
    EXPECT_FALSE(store.setShortcut("quickSearch", "Ctrl+Shift+Space"));

    // Cleared stays cleared: the default does not come back.
    EXPECT_TRUE(store.setShortcut("quickSearch", std::nullopt));
    EXPECT_EQ(store.shortcut("quickSearch"), std::nullopt);
    ShortcutStore reread(defaults, {{"quickSearch", "Ctrl+Alt+V"}});
    EXPECT_EQ(reread.shortcut("quickSearch"), std::nullopt);
}

TEST(FakeShortcutRegistry, RunsHandlersAndTellsObserversOfRealChangesOnly) {
    test::FakeShortcutRegistry registry;
    int presses = 0;
    std::vector<std::string> changed;
    registry.onKeyUp("quickSearch", [&] { ++presses; });
    const int token =
        registry.addChangeObserver([&](const std::string& n) { changed.push_back(n); });

    EXPECT_TRUE(registry.fireKeyUp("quickSearch"));
    EXPECT_FALSE(registry.fireKeyUp("pauseCapture"));  // no handler, no shortcut
    registry.setSuspended(true);
    EXPECT_FALSE(registry.fireKeyUp("quickSearch"));
    registry.setSuspended(false);
    EXPECT_EQ(presses, 1);

    registry.setShortcut("pauseCapture", "Ctrl+Alt+P");
    registry.setShortcut("pauseCapture", "Ctrl+Alt+P");
    registry.removeChangeObserver(token);
    registry.setShortcut("pauseCapture", std::nullopt);
    EXPECT_EQ(changed, std::vector<std::string>{"pauseCapture"});
    EXPECT_EQ(registry.displayString("quickSearch"), "Ctrl+Alt+V");
    EXPECT_EQ(registry.displayString("pauseCapture"), "");
}

}  // namespace
}  // namespace quillark
