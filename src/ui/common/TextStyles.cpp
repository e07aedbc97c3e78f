/*
 * Gives each text style a pixel size, a name and a font built on the system's general or
 * fixed-width font. apply sets a widget's font and stores the style's name on it as a property;
 * setSecondary dims a widget's text colours and marks it the same way.
 */
#include "ui/common/TextStyles.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace quillark::ui {

int TextStyles::pixelSize(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle:
            return 26;
        case TextStyle::title:
            return 22;
        case TextStyle::title2:
            return 17;
        case TextStyle::title3:
            return 15;
        case TextStyle::headline:
        case TextStyle::body:
            return 13;
        case TextStyle::callout:
            return 12;
        case TextStyle::subheadline:
            return 11;
        case TextStyle::footnote:
        case TextStyle::caption:
        case TextStyle::caption2:
            return 10;
    }
    // Reached only for a value outside the enumerators, which then gets body's size, just as name
    // below returns an empty string for it.
    return 13;
}

QString TextStyles::name(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle:
            return QStringLiteral("largeTitle");
        case TextStyle::title:
            return QStringLiteral("title");
        case TextStyle::title2:
            return QStringLiteral("title2");
        case TextStyle::title3:
            return QStringLiteral("title3");
        case TextStyle::headline:
            return QStringLiteral("headline");
        case TextStyle::body:
            return QStringLiteral("body");
        case TextStyle::callout:
            return QStringLiteral("callout");
        case TextStyle::subheadline:
            return QStringLiteral("subheadline");
        case TextStyle::footnote:
            return QStringLiteral("footnote");
        case TextStyle::caption:
            return QStringLiteral("caption");
        case TextStyle::caption2:
            return QStringLiteral("caption2");
    }
    return {};
}

QFont TextStyles::font(int pixelSize, FontDesign design) {
    QFont font = design == FontDesign::monospaced
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The system font's own size is replaced by a pixel size, so body text is 13 pixels whatever
    // size the system font had.
    font.setPixelSize(pixelSize);
    return font;
}

QFont TextStyles::font(TextStyle style, FontDesign design) {
    QFont result = font(pixelSize(style), design);
    // Headline shares body's 13 pixels and differs from it only in its DemiBold weight.
    if (style == TextStyle::headline) {
        result.setWeight(QFont::DemiBold);
    }
    return result;
}

void TextStyles::apply(QWidget* widget, TextStyle style, FontDesign design) {
    widget->setFont(font(style, design));
    widget->setProperty(kStyleProperty, name(style));
}

void TextStyles::setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    // The placeholder colour serves as the dimmed ink; it is set on the window-text, text and
    // button-text roles, so labels, editors and buttons all take it.
    const QColor dimmed = palette.color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Text, dimmed);
    palette.setColor(QPalette::ButtonText, dimmed);
    widget->setPalette(palette);
    widget->setProperty(kForegroundProperty, QStringLiteral("secondary"));
}

}  // namespace quillark::ui
