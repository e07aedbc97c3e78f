#pragma once

#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// Cuts one line of type out of a screenshot as dark type on white, whatever
// its colours were: light type on a dark bar, white on a coloured button,
// dark on a gradient all come out alike, with their antialiasing kept.
// Strokes that run into the edge of the cut (table rules, the frame of a box,
// the next line's descenders) are painted out, and so are the thin lines
// crossing the cut, however faint (a light grid), and the thin dividers
// between fields drawn edge to edge, on their own: the letters set close to
// a divider stay.
class LineInk {
  public:
    // An 8-bit picture of `box` widened by `padding` on each side (within
    // the picture), or nothing when the box holds no type. `dividers` are
    // boxes around the dividers of the picture (as the line finder tells
    // them), the columns of each divider among them.
    PixPtr cut(Pix* rgb, const TextBox& box, int padding,
               const std::vector<TextBox>& dividers = {}) const;
};

}  // namespace quillark
