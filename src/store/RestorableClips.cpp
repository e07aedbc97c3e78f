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
        } else if (clip.kind == ClipKind::image) {
            // The image is the clip; a missing thumbnail is no reason to lose it.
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
