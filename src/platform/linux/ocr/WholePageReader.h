#pragma once

#include <string>
#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quillark {

// Reads a picture the way the engine reads a page: its own layout analysis
// over the whole picture with one threshold, then, over the part it did not
// read surely, enlarged and with a threshold per tile. Plain pages, prose and
// text set close read best this way; interface parts read best cut into lines
// (LineSheet).
class WholePageReader {
  public:
    // Recognition time grows with the picture's area (a 6000 x 6000 picture
    // of noise took over eight minutes, a 2000 x 2000 one most of a minute on
    // a busy machine); larger pictures are scaled down to this many pixels
    // first, and a part is enlarged only while it stays within it. A
    // screenshot of a 3840 x 2160 screen keeps its full size: scaled down, its
    // text would be too small to read.
    static constexpr double maxPixels = 3840.0 * 2160.0;

    // The lines read, top to bottom.
    std::vector<std::string> read(tesseract::TessBaseAPI& api, Pix* pix) const;
};

}  // namespace quillark
