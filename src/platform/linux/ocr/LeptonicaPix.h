#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace quillark {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
// A Leptonica picture owned by its holder.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace quillark
