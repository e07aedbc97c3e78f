#pragma once

#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// Finds the lines of type in a screenshot, whatever their colours: where the
// picture holds clusters of sharp colour steps. Flat fills, gradients and the
// long straight edges of table rules, boxes and buttons hold none, so a line
// of text is found as itself and not as part of the frame around it. On a
// grainy photo, where every pixel steps a little, only steps far above the
// grain count.
// Fields drawn edge to edge (a status bar's) are found as lines of their
// own where a thin divider stands between them; the dividers are told too, so
// that a field's cut can leave out the divider beside its words. Dots and
// ticks standing alone, far from any type, are no part of a line.
class TextLineFinder {
  public:
    struct Found {
        std::vector<TextBox> lines;     // top to bottom
        std::vector<TextBox> dividers;  // in no order
        // Dots and short ticks that stand alone, as on a ruler: left out of
        // the lines, in no order. Each box takes in the pixel before the
        // mark on each side, where the step into it is.
        std::vector<TextBox> marks;
    };
    // The boxes of the lines of `rgb` (32 bits per pixel), top to bottom.
    std::vector<TextBox> find(Pix* rgb) const { return findWithDividers(rgb).lines; }
    // The same, with the dividers between fields.
    Found findWithDividers(Pix* rgb) const;
};

}  // namespace quillark
