#pragma once

#include <QColor>

namespace quillark::ui {

// How well one colour reads on another, as the contrast ratio of their
// relative luminances (1 for the same colour, 21 for black on white).
class Contrast {
  public:
    // Enough for a symbol or other drawn shape to be made out at a glance.
    static constexpr double kShapeMinimum = 3.0;
    // Enough for small text, and what secondary symbols keep.
    static constexpr double kTextMinimum = 4.5;

    static double luminance(const QColor& colour);
    static double ratio(const QColor& first, const QColor& second);

    // `foreground` toned `share` of the way towards `background` (0: as it is,
    // 1: the background), for a secondary look; toned less where that would
    // fall under `minimum` against the background, and `foreground` itself
    // where even that does not reach it.
    static QColor toned(const QColor& foreground, const QColor& background, double share,
                        double minimum = kTextMinimum);
};

}  // namespace quillark::ui
