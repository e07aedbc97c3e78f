#pragma once

#include "platform/linux/ocr/LeptonicaPix.h"

namespace quillark {

// The marks among `strokes` that stand alone: dots, and thin upright strokes
// shorter than a letter, with no other stroke near them, as a ruler's dots
// and ticks stand between its numbers. Type holds no such mark: the dot of an
// i, a full stop and an accent stand close to the letters they go with, and a
// letter drawn as one thin stroke (a lone I) stands a word's space from the
// next word, far closer than a ruler's ticks stand to its numbers. A thin
// stroke is a tick only among other marks of its row further than a letter
// from it, as a ruler's dots and ticks run along it: a letter or sign that is
// a line on its own (a roman numeral heading, an exclamation) is not.
// `strokes` (1 bit per pixel) are the strokes of a picture whose letters are
// `letterHeight` high; the marks come back as a picture of their own.
PixPtr loneMarks(Pix* strokes, int letterHeight);

}  // namespace quillark
