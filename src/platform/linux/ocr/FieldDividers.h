#pragma once

#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// The thin upright strokes between fields drawn edge to edge (a status bar's
// "Insert|default|C-US", a toolbar's "24|pt"): too short to be rules, but
// standing out above and below the type beside them, which no letter does.
class FieldDividers {
  public:
    // The boxes of the dividers among the edges in `strokes` (1 bit per
    // pixel), where the type is `letterHeight` pixels high and words are
    // joined across gaps up to `wordGap` wide.
    std::vector<TextBox> find(Pix* strokes, int letterHeight, int wordGap) const;
};

}  // namespace quillark
