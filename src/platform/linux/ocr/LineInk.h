#pragma once

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// Cuts one line of type out of a screenshot as dark type on white, whatever
// its colours were: light type on a dark bar, white on a coloured button,
// dark on a gradient all come out alike, with their antialiasing kept.
// Strokes that run into the edge of the cut (table rules, the frame of a box,
// the next line's descenders) are painted out.
class LineInk {
  public:
    // An 8-bit picture of `box` widened by `padding` on each side (within
    // the picture), or nothing when the box holds no type.
    PixPtr cut(Pix* rgb, const TextBox& box, int padding) const;
};

}  // namespace quillark
