#pragma once

#include <cstdint>
#include <vector>

#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark {

// Deleted clips sorted for an undo by whether the image files they name are
// still there: a delete keeps them, but another program (or the user) may
// have removed them since, and a row naming files that are gone would show a
// broken clip.
struct RestorableClips {
    // What to insert again: every clip whose files are all there, every clip
    // whose picture is there (without a thumbnail that is gone), and every
    // clip that is more than its picture, without the picture when it is gone.
    std::vector<Clip> clips;
    // Image clips left out: their image was the clip.
    std::int64_t imagesGone = 0;
    // Other clips (a copied image file) put back without their picture.
    std::int64_t picturesGone = 0;
    // Clips put back with their picture but without their thumbnail.
    std::int64_t thumbnailsGone = 0;

    // Looks at the files on disk; runs beside the database, never on the GUI thread.
    static RestorableClips of(std::vector<Clip> deleted, const ImageStore& store);
};

}  // namespace quillark
