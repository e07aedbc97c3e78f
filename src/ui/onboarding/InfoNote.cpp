#include "ui/onboarding/InfoNote.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

// Builds a note as a 12-point info symbol beside an 11-point secondary-styled label that wraps.
InfoNote::InfoNote(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* symbol = new QLabel(this);
    SymbolIcons::apply(symbol, "info.circle", 12);
    auto* note = new QLabel(text, this);
    note->setObjectName("note");
    note->setFont(TextStyles::font(11, FontDesign::standard));
    TextStyles::setSecondary(note);
    note->setWordWrap(true);
    // The symbol keeps to the top, so it lines up with the first line of a note that wraps onto
    // several lines; the label takes the rest of the width.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(note, 1);
}

}  // namespace quillark::ui
