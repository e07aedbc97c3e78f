#pragma once

#include <string>
#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"
#include "platform/linux/ocr/TextBox.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quillark {

// One line of text the engine read, where it stands in the picture it read,
// and how sure the engine is of it (0 to 100).
struct RecognizedLine {
    std::string text;
    TextBox box;
    float confidence = 0;
};

// The lines the engine reads in `pix` with its current settings, in its
// reading order, their words joined by single spaces. Left out: words of
// signs alone and words the engine is unsure of that are neither numbers nor
// dictionary words of three or more letters; a line of such words alone is
// kept with empty text, and an opening quote mark that nothing in the line
// closes. Lines with no words read are left out. Throws std::runtime_error
// when recognition fails.
std::vector<RecognizedLine> recognizeLines(tesseract::TessBaseAPI& api, Pix* pix);

}  // namespace quillark
