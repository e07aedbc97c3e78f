/*
 * Drives a ShortcutRecorder offscreen with real key and mouse events against a fake shortcut
 * registry, and checks what it stores, shows, refuses and announces. The fixture puts the recorder
 * for "quickSearch" and a plain line edit in one active window, and tells the recorder to refuse
 * the chord held by "pauseCapture". Focusing the recorder's field starts recording: the field
 * grabs the keyboard and the registry is suspended, so even the current global chord can be
 * pressed into it. A taken chord, Escape, Tab or the recorder's destruction ends recording. Tests
 * read results back through the registry, the field's key sequence and the refusal label.
 */
#include "ui/settings/ShortcutRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include <gtest/gtest.h>

#include "fakes/FakeShortcutRegistry.h"
#include "ui/settings/ChordEdit.h"

namespace quillark::ui {
namespace {

class ShortcutRecorderTest : public ::testing::Test {
  protected:
    ShortcutRecorderTest() {
        auto* layout = new QVBoxLayout(&window);
        recorder = new ShortcutRecorder(registry, "quickSearch", "Smart Search", &window);
        // The second argument is the name the refusal uses: a chord already held by pauseCapture
        // is refused as "… is already the Pause capture shortcut."
        recorder->refuseChordOf("pauseCapture", "Pause capture");
        other = new QLineEdit(&window);
        layout->addWidget(recorder);
        layout->addWidget(other);
        window.show();
        // Focus changes and key clicks below only reach widgets of an active window, so every test
        // needs this wait to succeed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts outside the field, so no recording runs until a test focuses the field
        // itself.
        other->setFocus();
    }

    QWidget* field() const { return recorder->field(); }
    // The recorder's only QToolButton child is taken as its clear button.
    QToolButton* clearButton() const { return recorder->findChild<QToolButton*>(); }
    std::string stored() const { return registry.shortcut("quickSearch").value_or("<none>"); }
    QString shown() const {
        // The field is read as a QKeySequenceEdit here and as a ChordEdit elsewhere; toString
        // gives Qt's portable form, such as "Ctrl+Alt+V".
        return static_cast<QKeySequenceEdit*>(field())->keySequence().toString();
    }

    void record(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Focusing first is what starts recording, so the chord clicked next goes to a field that
        // is listening.
        field()->setFocus();
        QTest::keyClick(field(), key, modifiers);
    }

    test::FakeShortcutRegistry registry;
    QWidget window;
    ShortcutRecorder* recorder;
    QLineEdit* other;
};

TEST_F(ShortcutRecorderTest, RecordsOneChordAndStoresItAtOnce) {
    // No test code sets a shortcut before this, yet the field already shows Ctrl+Alt+V, the stored
    // chord the other tests also start from.
    EXPECT_EQ(shown(), "Ctrl+Alt+V");
    QStringList announced;
    QObject::connect(recorder, &ShortcutRecorder::shortcutRecorded,
                     [&](const QString& text) { announced << text; });

    field()->setFocus();
    EXPECT_TRUE(registry.suspended());  // the current shortcut can be pressed into the field
    // The chord is stored on the key click itself; no Return or other confirming step is needed.
    QTest::keyClick(field(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(), "Ctrl+Shift+K");
    EXPECT_EQ(shown(), "Ctrl+Shift+K");
    // The focus leaves the field, so the registry grabs the new key at once.
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(registry.suspended());

    // A key pressed after a recorded chord starts a new shortcut, never a second chord.
    record(Qt::Key_J, Qt::MetaModifier | Qt::AltModifier);
    // Return arrives after J was taken and recording ended; it must neither add a second chord nor
    // replace Meta+Alt+J.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(stored(), "Meta+Alt+J");
    // The field names the key as every other view of a shortcut does.
    EXPECT_EQ(static_cast<ChordEdit*>(field())->shownText().toStdString(), "Alt+Super+J");
    EXPECT_EQ(static_cast<QKeySequenceEdit*>(field())->keySequence().count(), 1);
    // shortcutRecorded fires once per stored chord, carrying the registry's form of it, so refused
    // or ignored keys never reach listeners.
    EXPECT_EQ(announced, (QStringList{"Ctrl+Shift+K", "Meta+Alt+J"}));
}

// Each key pressed into the field from the same start: Ctrl+Alt+V stored for
// Smart Search, Ctrl+Alt+P for Pause capture.
TEST_F(ShortcutRecorderTest, KeysThatMakeNoShortcutAndWhyTheyAreRefused) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string expected;
        const char* why;  // the refusal line, empty when none shows
    };
    // The three no-modifier cases share one reason; only the end of the notice is compared, so the
    // chord name that may come before it is not fixed here.
    const char* needsModifier =
        "can't be a shortcut: a key without Ctrl, Alt or Super would stop working in every "
        "program.";
    const std::vector<Case> cases = {
        {"a plain letter", Qt::Key_A, Qt::NoModifier, "Ctrl+Alt+V", needsModifier},
        {"Shift and a letter", Qt::Key_A, Qt::ShiftModifier, "Ctrl+Alt+V", needsModifier},
        {"a function key alone", Qt::Key_F7, Qt::NoModifier, "Ctrl+Alt+V", needsModifier},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, "Ctrl+Alt+V",
         "Alt+Tab can't be a shortcut: the window manager uses it."},
        {"Alt+Shift+Tab", Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier, "Ctrl+Alt+V",
         "Alt+Shift+Tab can't be a shortcut: the window manager uses it."},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, "Ctrl+Alt+V",
         "Alt+F4 can't be a shortcut: the window manager uses it."},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+Tab can't be a shortcut: every program uses it."},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+C can't be a shortcut: every program uses it."},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+V can't be a shortcut: every program uses it."},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+X can't be a shortcut: every program uses it."},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+Z can't be a shortcut: every program uses it."},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "Ctrl+Alt+V",
         "Ctrl+A can't be a shortcut: every program uses it."},
        {"the other shortcut's chord", Qt::Key_P, Qt::ControlModifier | Qt::AltModifier,
         "Ctrl+Alt+V", "Ctrl+Alt+P is already the Pause capture shortcut."},
        {"a modifier alone records nothing", Qt::Key_Control, Qt::ControlModifier, "Ctrl+Alt+V",
         ""},
        {"Escape gives up", Qt::Key_Escape, Qt::NoModifier, "Ctrl+Alt+V", ""},
        {"Ctrl+Shift+C is free", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+C",
         ""},
        {"a function key with Super", Qt::Key_F7, Qt::MetaModifier, "Meta+F7", ""},
        {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, "<none>", ""},
        {"Ctrl+Backspace is one", Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace", ""},
        {"Delete clears", Qt::Key_Delete, Qt::NoModifier, "<none>", ""},
    };
    // Each case starts from the same state: both shortcuts are reset, then focus moves away and
    // back so a fresh recording begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry.setShortcut("quickSearch", "Ctrl+Alt+V");
        registry.setShortcut("pauseCapture", "Ctrl+Alt+P");
        // Moving focus to the other widget ends any recording left running by the previous case.
        other->setFocus();
        record(c.key, c.modifiers);
        EXPECT_EQ(stored(), c.expected);
        const QLabel* why = recorder->refusalNotice();
        // An empty reason means no notice may show; such cases check only what was stored.
        if (*c.why == '\0') {
            EXPECT_TRUE(why->isHidden());
            continue;
        }
        EXPECT_FALSE(why->isHidden());
        // endsWith lets the notice begin with any text, as long as it closes with the expected
        // reason.
        EXPECT_TRUE(why->text().endsWith(QString::fromUtf8(c.why))) << why->text().toStdString();
        // The field's accessible description carries the same text, so a screen reader hears why
        // the chord was refused.
        EXPECT_EQ(field()->accessibleDescription(), why->text());
        // The previous shortcut stays in the field, which records on.
        EXPECT_EQ(shown(), "Ctrl+Alt+V");
        EXPECT_TRUE(field()->hasFocus());
        EXPECT_TRUE(registry.suspended());
    }
    // No case wrote the refused shortcut: its chord is still the one set at the start of each
    // case.
    EXPECT_EQ(registry.shortcut("pauseCapture"), "Ctrl+Alt+P");

    // A refusal stands until the next chord is taken.
    record(Qt::Key_Tab, Qt::AltModifier);
    // After Alt+Tab was refused the field keeps recording, so this free chord is taken and the
    // notice hides.
    QTest::keyClick(field(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(), "Ctrl+Alt+K");
    EXPECT_TRUE(recorder->refusalNotice()->isHidden());
}

// Escape ends recording but keeps the focus; the keyboard and the global
// shortcuts are free again until the user asks to record once more.
TEST_F(ShortcutRecorderTest, EscapeGivesTheKeyboardBackUntilRecordingStartsAgain) {
    field()->setFocus();
    // Focusing both grabs the keyboard for the field and suspends the registry.
    EXPECT_EQ(QWidget::keyboardGrabber(), field());
    EXPECT_TRUE(registry.suspended());

    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_FALSE(registry.suspended());
    EXPECT_TRUE(field()->hasFocus());
    // The field still has focus but no longer records, so this chord is ignored.
    QTest::keyClick(field(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(), "Ctrl+Alt+V") << "nothing records after Escape";

    // The three ways a focused but idle field is asked to record again.
    struct Start {
        const char* what;
        std::function<void()> press;
    };
    const std::vector<Start> starts = {
        {"Return", [&] { QTest::keyClick(field(), Qt::Key_Return); }},
        {"Space", [&] { QTest::keyClick(field(), Qt::Key_Space); }},
        {"a click", [&] { QTest::mouseClick(field()->findChild<QLineEdit*>(), Qt::LeftButton); }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        field()->setFocus();
        QTest::keyClick(field(), Qt::Key_Escape);
        // ASSERT because each start only proves something if recording had really stopped.
        ASSERT_FALSE(registry.suspended());
        start.press();
        EXPECT_EQ(QWidget::keyboardGrabber(), field());
        EXPECT_TRUE(registry.suspended());
    }
    // The last start left recording on, so this chord is stored and the grab is released with it.
    QTest::keyClick(field(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(), "Ctrl+Alt+K");
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(ShortcutRecorderTest, TabMovesOnAndTheClearButtonClears) {
    field()->setFocus();
    // Tab is not recorded: it moves focus to the clear button, which ends recording and frees the
    // keyboard.
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(stored(), "Ctrl+Alt+V");
    EXPECT_TRUE(clearButton()->hasFocus());
    EXPECT_FALSE(registry.suspended());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    field()->setFocus();
    // Shift+Tab leaves backwards the same way, also without storing anything.
    QTest::keyClick(field(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(registry.suspended());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    // Clearing empties both the registry and the field and disables the button, as there is
    // nothing left to clear.
    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "<none>");
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(clearButton()->isEnabled());
}

TEST_F(ShortcutRecorderTest, FollowsChangesMadeElsewhereAndResumesTheRegistryWhenGone) {
    // A change made through the registry, not the recorder, shows in the field at once.
    registry.setShortcut("quickSearch", "Ctrl+Shift+Space");
    EXPECT_EQ(shown(), "Ctrl+Shift+Space");
    // A change to a different shortcut leaves this field's text alone.
    registry.setShortcut("pauseCapture", "Ctrl+Alt+P");
    EXPECT_EQ(shown(), "Ctrl+Shift+Space");

    field()->setFocus();
    ASSERT_TRUE(registry.suspended());
    // Deleting the recorder while it records must resume the registry, or global shortcuts would
    // stay off.
    delete recorder;
    EXPECT_FALSE(registry.suspended());
    registry.setShortcut("quickSearch", "Ctrl+Alt+V");  // no observer of the gone recorder runs
}

// What a screen reader says on the focused field and on the clear button:
// which shortcut each one is.
TEST_F(ShortcutRecorderTest, TheFieldAndItsClearButtonSayWhichShortcut) {
    // Yields an empty name when Qt has no accessible interface for the widget, so the checks fail
    // rather than crash.
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    };
    field()->setFocus();
    // The focus widget may be an inner line edit of the field rather than the field, so both it
    // and every inner line edit are checked.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), "Smart Search shortcut");
    for (QWidget* inner : field()->findChildren<QLineEdit*>()) {
        EXPECT_EQ(nameOf(inner), "Smart Search shortcut");
    }
    EXPECT_EQ(nameOf(clearButton()), "Clear the Smart Search shortcut");
}

}  // namespace
}  // namespace quillark::ui
