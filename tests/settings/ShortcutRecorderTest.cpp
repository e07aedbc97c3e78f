#include "ui/settings/ShortcutRecorder.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "fakes/FakeShortcutRegistry.h"
#include "ui/settings/ChordEdit.h"

namespace quillark::ui {
namespace {

class ShortcutRecorderTest : public ::testing::Test {
  protected:
    ShortcutRecorderTest() {
        auto* layout = new QVBoxLayout(&window);
        recorder = new ShortcutRecorder(registry, "quickSearch", &window);
        other = new QLineEdit(&window);
        layout->addWidget(recorder);
        layout->addWidget(other);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }

    QWidget* field() const { return recorder->field(); }
    QToolButton* clearButton() const { return recorder->findChild<QToolButton*>(); }
    std::string stored() const { return registry.shortcut("quickSearch").value_or("<none>"); }
    QString shown() const {
        return static_cast<QKeySequenceEdit*>(field())->keySequence().toString();
    }

    void record(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        field()->setFocus();
        QTest::keyClick(field(), key, modifiers);
    }

    test::FakeShortcutRegistry registry;
    QWidget window;
    ShortcutRecorder* recorder;
    QLineEdit* other;
};

TEST_F(ShortcutRecorderTest, RecordsOneChordAndStoresItAtOnce) {
    EXPECT_EQ(shown(), "Ctrl+Alt+V");
    QStringList announced;
    QObject::connect(recorder, &ShortcutRecorder::shortcutRecorded,
                     [&](const QString& text) { announced << text; });

    field()->setFocus();
    EXPECT_TRUE(registry.suspended());  // the current shortcut can be pressed into the field
    QTest::keyClick(field(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(), "Ctrl+Shift+K");
    EXPECT_EQ(shown(), "Ctrl+Shift+K");
    // The focus leaves the field, so the registry grabs the new key at once.
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(registry.suspended());

    // A key pressed after a recorded chord starts a new shortcut, never a second chord.
    record(Qt::Key_J, Qt::MetaModifier | Qt::AltModifier);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(stored(), "Meta+Alt+J");
    // The field names the key as every other view of a shortcut does.
    EXPECT_EQ(static_cast<ChordEdit*>(field())->shownText(), "Alt+Super+J");
    EXPECT_EQ(static_cast<QKeySequenceEdit*>(field())->keySequence().count(), 1);
    EXPECT_EQ(announced, (QStringList{"Ctrl+Shift+K", "Meta+Alt+J"}));
}

TEST_F(ShortcutRecorderTest, KeysThatMakeNoShortcut) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a plain letter is not taken", Qt::Key_A, Qt::NoModifier, "Ctrl+Alt+V"},
        {"nor with Shift alone", Qt::Key_A, Qt::ShiftModifier, "Ctrl+Alt+V"},
        {"a modifier alone records nothing", Qt::Key_Control, Qt::ControlModifier, "Ctrl+Alt+V"},
        {"Escape gives up", Qt::Key_Escape, Qt::NoModifier, "Ctrl+Alt+V"},
        {"a function key alone is one", Qt::Key_F7, Qt::NoModifier, "F7"},
        {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, "<none>"},
        {"Ctrl+Backspace is one", Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace"},
        {"Delete clears", Qt::Key_Delete, Qt::NoModifier, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry.setShortcut("quickSearch", "Ctrl+Alt+V");
        record(c.key, c.modifiers);
        EXPECT_EQ(stored(), c.expected);
    }
}

TEST_F(ShortcutRecorderTest, TabMovesOnAndTheClearButtonClears) {
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(stored(), "Ctrl+Alt+V");
    EXPECT_TRUE(clearButton()->hasFocus());
    EXPECT_FALSE(registry.suspended());

    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "<none>");
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(clearButton()->isEnabled());
}

TEST_F(ShortcutRecorderTest, FollowsChangesMadeElsewhereAndResumesTheRegistryWhenGone) {
    registry.setShortcut("quickSearch", "Ctrl+Shift+Space");
    EXPECT_EQ(shown(), "Ctrl+Shift+Space");
    registry.setShortcut("pauseCapture", "Ctrl+Alt+P");
    EXPECT_EQ(shown(), "Ctrl+Shift+Space");

    field()->setFocus();
    ASSERT_TRUE(registry.suspended());
    delete recorder;
    EXPECT_FALSE(registry.suspended());
    registry.setShortcut("quickSearch", "Ctrl+Alt+V");  // no observer of the gone recorder runs
}

}  // namespace
}  // namespace quillark::ui
