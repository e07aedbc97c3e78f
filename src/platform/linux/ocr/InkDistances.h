#pragma once

#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace quillark {

// Colour distances up to this are a background's own noise (JPEG, dither).
inline constexpr int kBackgroundNoise = 24;

// Each pixel's distance (in colour steps, row by row) from the background of
// its stretch of `cut`, a line's cut in 32 bits per pixel whose strokes lie
// within `inner`. The background is taken per stretch a few line heights
// wide, so a gradient behind a long line is followed, never across a change
// of background, and from the middle rows of the line's box only: a small
// coloured label's box, widened by JPEG's fringes around it, takes in more of
// the page around the label than the label has, though what stands on the
// label's colour is the type.
std::vector<int> inkDistances(Pix* cut, const TextBox& inner);

}  // namespace quillark
