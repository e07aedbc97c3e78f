#include "ui/settings/ChordEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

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

}  // namespace

ChordEdit::ChordEdit(QWidget* parent) : QKeySequenceEdit(parent) {}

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

bool ChordEdit::isUsableChord(QKeyCombination chord) {
    const int key = chord.key();
    if (isModifierKey(key)) {
        return false;
    }
    return (chord.keyboardModifiers() & kChordModifiers) ||
           (key >= Qt::Key_F1 && key <= Qt::Key_F35);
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
    if (!(modifiers & kChordModifiers)) {
        if (key == Qt::Key_Escape) {
            emit cancelRequested();
            return;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            emit clearRequested();
            return;
        }
    }
    const QKeyCombination chord(modifiers, static_cast<Qt::Key>(key));
    if (isUsableChord(chord)) {
        showChord(QKeySequence(chord));
        emit chordRecorded(chord);
    }
}

void ChordEdit::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

void ChordEdit::focusInEvent(QFocusEvent* event) {
    QKeySequenceEdit::focusInEvent(event);
    // A key another program grabbed goes to that program, not to the focused
    // window: while recording, the whole keyboard comes here, so such a key
    // is recorded too and the recorder can say it is taken.
    grabKeyboard();
    emit focusChanged(true);
}

void ChordEdit::focusOutEvent(QFocusEvent* event) {
    releaseKeyboard();
    QKeySequenceEdit::focusOutEvent(event);
    emit focusChanged(false);
}

}  // namespace quillark::ui
