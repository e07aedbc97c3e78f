#pragma once

#include <string>

#include "platform/linux/ocr/LeptonicaPix.h"

namespace quillark::test {

// A picture file in 32-bit colour, as the recognizer has it after decoding.
inline PixPtr readRgb(const std::string& path) {
    PixPtr pix(pixRead(path.c_str()));
    return PixPtr(pixConvertTo32(pix.get()));
}

}  // namespace quillark::test
