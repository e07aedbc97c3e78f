/*
 * Checks how a stored shortcut string becomes key names and display text. A leading run of
 * modifier names, each followed by '+' and more text, is deduplicated, shows Meta as Super, and is
 * put in the order Ctrl, Alt, Shift, Super; the rest stays as one key. The second test builds all
 * 16 chords of the four modifiers with V through Qt's portable text and checks each display.
 */
#include <QKeySequence>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/KeyNames.h"

namespace quillark {
namespace {

TEST(KeyNamesTest, ModifiersReadAsTheDesktopNamesThemInOneOrder) {
    struct Case {
        std::string stored;
        std::vector<std::string> keys;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Alt+V", {"Ctrl", "Alt", "V"}, "Ctrl+Alt+V"},
        // Qt writes Meta first; the desktop calls it Super and we put it last.
        {"Meta+Ctrl+Alt+Shift+K", {"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl+Alt+Shift+Super+K"},
        {"Meta+Space", {"Super", "Space"}, "Super+Space"},
        {"Shift+Ctrl+F5", {"Ctrl", "Shift", "F5"}, "Ctrl+Shift+F5"},
        {"F12", {"F12"}, "F12"},
        {"Ctrl++", {"Ctrl", "+"}, "Ctrl++"},  // the plus key
        {"Meta", {"Meta"}, "Meta"},           // the key itself, not a modifier
        {"Ctrl+", {"Ctrl+"}, "Ctrl+"},        // nothing follows: no modifier
        {"V+Ctrl", {"V+Ctrl"}, "V+Ctrl"},     // only a leading run counts
        {"Ctrl+Ctrl+V", {"Ctrl", "V"}, "Ctrl+V"},
        {"", {""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(shortcutKeyNames(c.stored), c.keys);
        EXPECT_EQ(shortcutDisplayText(c.stored), c.shown);
    }
}

TEST(KeyNamesTest, EveryChordTheRecorderCanStoreNamesSuperAndNeverMeta) {
    const Qt::KeyboardModifier modifiers[] = {Qt::ControlModifier, Qt::AltModifier,
                                              Qt::ShiftModifier, Qt::MetaModifier};
    const char* names[] = {"Ctrl", "Alt", "Shift", "Super"};
    // Bit i of the mask holds modifiers[i]; mask 9 holds Ctrl and Meta, so "Ctrl+Super+V" is
    // expected.
    for (int mask = 0; mask < 16; ++mask) {
        Qt::KeyboardModifiers held;
        std::string expected;
        for (int i = 0; i < 4; ++i) {
            if (mask & (1 << i)) {
                held |= modifiers[i];
                expected += std::string(names[i]) + "+";
            }
        }
        // The recorder's storage form, so any modifier order Qt writes has to end up in the
        // display order.
        const QString stored =
            QKeySequence(QKeyCombination(held, Qt::Key_V)).toString(QKeySequence::PortableText);
        EXPECT_EQ(shortcutDisplayText(stored.toStdString()), expected + "V") << mask;
    }
}

}  // namespace
}  // namespace quillark
