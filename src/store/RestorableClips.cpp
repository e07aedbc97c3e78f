#include "store/RestorableClips.h"

namespace quillark {

RestorableClips RestorableClips::of(std::vector<Clip> deleted, const ImageStore& store) {
    RestorableClips sorted;
    for (Clip& clip : deleted) {
        const bool hasImage = store.hasFile(clip.imagePath);
        const bool hasThumbnail = store.hasFile(clip.thumbPath);
        if (hasImage && hasThumbnail) {
            sorted.clips.push_back(std::move(clip));
        } else if (clip.kind == ClipKind::image && !hasImage) {
            ++sorted.imagesGone;
        } else if (hasImage) {
            // A missing thumbnail is no reason to lose the picture: the
            // picture is the clip (or what shows a copied image file), and a
            // row without it would let the next sweep remove a file still there.
            clip.thumbPath.reset();
            sorted.clips.push_back(std::move(clip));
            ++sorted.thumbnailsGone;
        } else {
            clip.imagePath.reset();
            clip.thumbPath.reset();
            sorted.clips.push_back(std::move(clip));
            ++sorted.picturesGone;
        }
    }
    return sorted;
}

}  // namespace quillark
