#pragma once

#include <string>
#include <vector>

#include "platform/linux/ocr/LeptonicaPix.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quillark {

// Lines of type cut from a picture, each enlarged or kept to a height the
// engine reads well and set one under the other on a white sheet, so that the
// engine reads them all in one pass without having to find them again.
class LineSheet {
  public:
    // Adds a cut (8 bits per pixel, dark on white) of one line, or of a few
    // lines found as one (a boxed note, a tightly set paragraph): each band of
    // type in it is set on the sheet at its own size.
    void add(Pix* cut);
    bool empty() const { return added_ == 0; }
    // The text of each added cut, in the order they were added, its bands
    // joined by line feeds; empty for a cut the engine found nothing in.
    std::vector<std::string> read(tesseract::TessBaseAPI& api);

  private:
    struct Slot {
        PixPtr line;
        std::size_t cut = 0;
        int top = 0;
        int bottom = 0;
    };
    void addBand(Pix* cut, int top, int bottom);
    PixPtr compose();

    std::vector<Slot> slots_;
    std::size_t added_ = 0;
};

}  // namespace quillark
