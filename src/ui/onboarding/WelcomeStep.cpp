/*
 * Builds the welcome page: the application icon, name and tagline centred, then a column of three
 * Feature rows and a privacy row. Equal stretches above and below keep the whole block vertically
 * centred. The helpers in the anonymous namespace each return a new widget parented to the one
 * they are given. privacyRow shows the public privacyNote text.
 */
#include "ui/onboarding/WelcomeStep.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/onboarding/Feature.h"

namespace quillark::ui {

const QString WelcomeStep::privacyNote = QStringLiteral(
    "Everything is stored and searched on this computer. Quillark downloads its AI model "
    "(865 MB) once; after that it works offline, and nothing you copy ever leaves your "
    "computer. Password managers and other private clipboard data are always skipped.");

namespace {

QLabel* appIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    const QIcon image = QApplication::windowIcon();
    // With no application window icon set, a 96-point symbol takes its place.
    if (image.isNull()) {
        SymbolIcons::apply(icon, "doc.on.clipboard", 96);
    } else {
        icon->setPixmap(image.pixmap(96, 96));
    }
    // A fixed 96×96 size keeps the layout the same whether the pixmap or the symbol is shown.
    icon->setFixedSize(96, 96);
    icon->setAlignment(Qt::AlignCenter);
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    // An alpha of 51 out of 255 makes a shadow of about 20% black, 6 pixels below the icon and
    // softened by a blur radius of 28.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    icon->setGraphicsEffect(shadow);
    return icon;
}

QLabel* centredText(const QString& text, int size, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = TextStyles::font(size, FontDesign::standard);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* privacyRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    // Same maximum width as the Feature rows, so the note lines up with the column above it.
    row->setMaximumWidth(Feature::maxWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* lock = new QLabel(row);
    SymbolIcons::apply(lock, "lock.shield", 18);
    lock->setFixedWidth(30);
    lock->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* note = new QLabel(WelcomeStep::privacyNote, row);
    // The object name lets other code find this label with findChild.
    note->setObjectName("privacyNote");
    note->setFont(TextStyles::font(12, FontDesign::standard));
    TextStyles::setSecondary(note);
    note->setWordWrap(true);
    layout->addWidget(lock, 0, Qt::AlignTop);
    layout->addWidget(note, 1);
    return row;
}

}  // namespace

WelcomeStep::WelcomeStep(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 40);
    layout->setSpacing(0);
    // Together with the stretch at the end, this splits the spare height evenly above and below
    // the content; the 40 bottom margin shifts the block slightly upward.
    layout->addStretch(1);
    layout->addWidget(appIcon(this), 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(centredText(QStringLiteral("Quillark"), 30, true, this));
    layout->addSpacing(2);
    auto* tagline = centredText(QStringLiteral("Everything you copy, found by what it means."), 16,
                                false, this);
    TextStyles::setSecondary(tagline);
    layout->addWidget(tagline);
    layout->addSpacing(30);

    // Both blocks share one column, centred as a whole, so the rows keep to
    // their leading edge however wide the window is.
    auto* column = new QWidget(this);
    column->setMaximumWidth(Feature::maxWidth);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    rows->addWidget(new Feature("text.quote", QStringLiteral("Text, code and links"),
                                QStringLiteral("“the SQL that fixed the migration”, “that "
                                               "tracking link from Amazon”"),
                                column));
    rows->addWidget(new Feature(
        "camera.viewfinder", QStringLiteral("Screenshots and images"),
        QStringLiteral("“pricing table screenshot”, “invoice 4471”, “the error dialog”"), column));
    rows->addWidget(new Feature(
        "line.3.horizontal.decrease", QStringLiteral("Filters in plain words"),
        QStringLiteral("“screenshot from Slack yesterday”, “links last week”"), column));
    // The column's spacing of 16 already applies, so adding 10 more makes the gap above the
    // privacy row 26.
    rows->addSpacing(26 - 16);
    rows->addWidget(privacyRow(column));
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // The same 1, 100, 1 stretch split gives the column up to its maximum width and centres it in
    // whatever width is left.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    layout->addLayout(centre);
    layout->addStretch(1);
}

}  // namespace quillark::ui
