/*
 * Lays out one welcome-page feature row: a 34-pixel tile holding an icon on an accent gradient,
 * then a demi-bold title above a wrapped, dimmed example line. Everything is built in the
 * constructor, and nothing changes afterwards.
 */
#include "ui/onboarding/Feature.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

Feature::Feature(std::string_view symbol, const QString& title, const QString& example,
                 QWidget* parent)
    : QWidget(parent) {
    setMaximumWidth(maxWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* tile = new QLabel(this);
    // The style sheet below selects this tile by this name, so the two must match.
    tile->setObjectName("featureTile");
    SymbolIcons::apply(tile, symbol, 18);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    const QColor accent = palette().color(QPalette::Highlight);
    tile->setStyleSheet(QStringLiteral("#featureTile { border-radius: 9px; background: "
                                       "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                                       "stop:1 %2); }")
                            .arg(accent.lighter(125).name(), accent.name()));
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    QFont semibold = TextStyles::font(14, FontDesign::standard);
    semibold.setWeight(QFont::DemiBold);
    titleLabel->setFont(semibold);
    auto* exampleLabel = new QLabel(example, this);
    exampleLabel->setFont(TextStyles::font(12, FontDesign::standard));
    TextStyles::setSecondary(exampleLabel);
    exampleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(exampleLabel);
    row->addLayout(texts, 1);
}

}  // namespace quillark::ui
