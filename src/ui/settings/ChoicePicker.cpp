#include "ui/settings/ChoicePicker.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWheelEvent>

namespace quillark::ui {

ChoicePicker::ChoicePicker(QWidget* parent) : QComboBox(parent) {
    // A wheel passing over the picker neither takes the focus nor stops the page scrolling.
    setFocusPolicy(Qt::StrongFocus);
}

void ChoicePicker::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void ChoicePicker::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt) {
                QComboBox::keyPressEvent(event);  // opens the list
                return;
            }
            event->ignore();
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            event->ignore();
            return;
        case Qt::Key_Space:
        case Qt::Key_F4:
        case Qt::Key_Select:
            QComboBox::keyPressEvent(event);
            return;
        default:
            break;
    }
    // A typed letter would jump to the first row starting with it.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ChoicePicker::inputMethodEvent(QInputMethodEvent* event) {
    // Qt's picker jumps to the first row starting with the committed text,
    // as it would for a typed letter.
    event->ignore();
}

}  // namespace quillark::ui
