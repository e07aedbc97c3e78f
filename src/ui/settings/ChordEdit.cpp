#include "ui/settings/ChordEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <array>

#include "platform/KeyNames.h"

namespace quillark::ui {
namespace {

constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr Qt::KeyboardModifiers kRecordedModifiers = kChordModifiers | Qt::ShiftModifier;

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_unknown:
            return true;
        default:
            return false;
    }
}

// Shift+Tab arrives as Backtab; both are the Tab key to the window manager.
QKeyCombination normalized(QKeyCombination chord) {
    return chord.key() == Qt::Key_Backtab
               ? QKeyCombination(chord.keyboardModifiers() | Qt::ShiftModifier, Qt::Key_Tab)
               : chord;
}

bool isOneOf(QKeyCombination chord, std::initializer_list<QKeyCombination> chords) {
    for (const QKeyCombination reserved : chords) {
        if (chord == reserved) {
            return true;
        }
    }
    return false;
}

QString displayText(QKeyCombination chord) {
    return QString::fromStdString(shortcutDisplayText(
        QKeySequence(chord).toString(QKeySequence::PortableText).toStdString()));
}

}  // namespace

ChordEdit::ChordEdit(QWidget* parent) : QKeySequenceEdit(parent) {
    // The text inside takes the clicks: one there records again after Escape.
    if (auto* text = findChild<QLineEdit*>()) {
        text->installEventFilter(this);
    }
}

ChordEdit::~ChordEdit() {
    if (recording_) {
        releaseKeyboard();
    }
}

void ChordEdit::showChord(const QKeySequence& chord) {
    const QSignalBlocker quiet(this);
    setKeySequence(chord);
    // Qt's field would say "Meta" where every other view says "Super".
    if (auto* text = findChild<QLineEdit*>()) {
        text->setText(chord.isEmpty()
                          ? QString()
                          : QString::fromStdString(shortcutDisplayText(
                                chord.toString(QKeySequence::PortableText).toStdString())));
    }
}

QString ChordEdit::shownText() const {
    const auto* text = findChild<QLineEdit*>();
    return text != nullptr ? text->text() : QString();
}

void ChordEdit::setFieldName(const QString& name) {
    setAccessibleName(name);
    if (auto* text = findChild<QLineEdit*>()) {
        text->setAccessibleName(name);
    }
}

QString ChordEdit::refusal(QKeyCombination chord) {
    chord = normalized(chord);
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers() & kRecordedModifiers;
    const QString shown = displayText(chord);
    if (!(modifiers & kChordModifiers)) {
        return tr("%1 can't be a shortcut: a key without Ctrl, Alt or Super would stop working "
                  "in every program.")
            .arg(shown);
    }
    const QKeyCombination bare(modifiers, chord.key());
    constexpr auto alt = Qt::AltModifier;
    constexpr auto ctrl = Qt::ControlModifier;
    constexpr auto shift = Qt::ShiftModifier;
    if (isOneOf(bare, {alt | Qt::Key_Tab, alt | shift | Qt::Key_Tab, alt | Qt::Key_F4})) {
        return tr("%1 can't be a shortcut: the window manager uses it.").arg(shown);
    }
    if (isOneOf(bare, {ctrl | Qt::Key_Tab, ctrl | shift | Qt::Key_Tab, ctrl | Qt::Key_C,
                       ctrl | Qt::Key_V, ctrl | Qt::Key_X, ctrl | Qt::Key_Z, ctrl | Qt::Key_A})) {
        return tr("%1 can't be a shortcut: every program uses it.").arg(shown);
    }
    return {};
}

void ChordEdit::startRecording() {
    if (recording_) {
        return;
    }
    recording_ = true;
    // A key another program grabbed goes to that program, not to the focused
    // window: while recording, the whole keyboard comes here, so such a key
    // is recorded too and the recorder can say it is taken.
    grabKeyboard();
    emit recordingChanged(true);
}

void ChordEdit::stopRecording() {
    if (!recording_) {
        return;
    }
    recording_ = false;
    releaseKeyboard();
    emit recordingChanged(false);
}

bool ChordEdit::event(QEvent* event) {
    // Qt's field records Tab as a key; here plain Tab keeps moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & kChordModifiers);
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QKeySequenceEdit::event(event);
}

void ChordEdit::keyPressEvent(QKeyEvent* event) {
    // Never handed to Qt's field: it would start a sequence of several chords.
    event->accept();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kRecordedModifiers;
    if (isModifierKey(key) || event->isAutoRepeat()) {
        return;
    }
    const bool plain = !(modifiers & kChordModifiers);
    if (!recording_) {
        if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            startRecording();
        }
        return;
    }
    if (plain) {
        if (key == Qt::Key_Escape) {
            stopRecording();
            emit cancelRequested();
            return;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            emit clearRequested();
            return;
        }
    }
    emit chordPressed(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

void ChordEdit::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

bool ChordEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && hasFocus()) {
        startRecording();
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

void ChordEdit::focusInEvent(QFocusEvent* event) {
    QKeySequenceEdit::focusInEvent(event);
    startRecording();
}

void ChordEdit::focusOutEvent(QFocusEvent* event) {
    // Qt's field rewrites its text in its own key names as it loses the focus.
    QKeySequenceEdit::focusOutEvent(event);
    stopRecording();
}

}  // namespace quillark::ui
