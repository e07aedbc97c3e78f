#pragma once

#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// The thin upright strokes between fields drawn edge to edge (a status bar's
// "Insert|default|C-US", a toolbar's "24|pt"): too short to be rules, but
// standing out above and below the words around them, which no letter does,
// and fainter than their type, as no stem of a letter is.
class FieldDividers {
  public:
    // The boxes of the dividers among the edges in `strokes` (1 bit per
    // pixel), where the type is `letterHeight` pixels high and words are
    // joined across gaps up to `wordGap` wide, in the picture `rgb` (32
    // bits per pixel).
    std::vector<TextBox> find(Pix* strokes, Pix* rgb, int letterHeight, int wordGap) const;
};

}  // namespace quillark
