/*
 * Gives a push button the palette's highlight colours for its fill and title, and tags it with a
 * string property that isProminent reads back. It starts from the button's current palette, so it
 * keeps any other colours already set on the button.
 */
#include "ui/onboarding/ProminentButton.h"

#include <QPalette>
#include <QPushButton>

namespace quillark::ui {

void ProminentButton::apply(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
    button->setProperty(kProperty, QStringLiteral("borderedProminent"));
}

bool ProminentButton::isProminent(const QPushButton* button) {
    return button->property(kProperty).toString() == QStringLiteral("borderedProminent");
}

}  // namespace quillark::ui
