#include "store/RestorableClips.h"

namespace quillark {

RestorableClips RestorableClips::of(std::vector<Clip> deleted, const ImageStore& store) {
    RestorableClips sorted;
    for (Clip& clip : deleted) {
        if (store.hasFiles(clip)) {
            sorted.clips.push_back(std::move(clip));
        } else if (clip.kind == ClipKind::image) {
            ++sorted.imagesGone;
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
