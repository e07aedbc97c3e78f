#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace quillark::ui {

// The named text styles of the windows, at the desktop pixel sizes that match
// their proportions (sizes are logical pixels, the unit of every measurement
// the views use).
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

enum class FontDesign { standard, monospaced };

class TextStyles {
  public:
    static constexpr const char* kStyleProperty = "textStyle";
    static constexpr const char* kForegroundProperty = "foregroundStyle";

    static int pixelSize(TextStyle style);
    static QString name(TextStyle style);
    static QFont font(TextStyle style, FontDesign design = FontDesign::standard);
    // A font of an exact size, for the few views that name one.
    static QFont font(int pixelSize, FontDesign design);

    // Sets the style's font on the widget and records its name as the widget's
    // property "textStyle".
    static void apply(QWidget* widget, TextStyle style, FontDesign design = FontDesign::standard);
    // Draws the widget's text in the secondary (dimmed) colour; the property
    // "foregroundStyle" then reads "secondary".
    static void setSecondary(QWidget* widget);
};

}  // namespace quillark::ui
