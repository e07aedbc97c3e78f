/*
 * Gathers the image and thumbnail paths of clips into one set behind a mutex; heldAmong intersects
 * a list of paths with that set. Paths are only ever added here.
 */
#include "store/HeldImageFiles.h"

namespace quillark {

void HeldImageFiles::hold(const std::vector<Clip>& clips) {
    const std::lock_guard lock(mutex_);
    for (const Clip& clip : clips) {
        // Each clip has two optional paths; an absent one is skipped, and a path seen twice is
        // stored once in the set.
        for (const auto* path : {&clip.imagePath, &clip.thumbPath}) {
            if (*path) {
                paths_.insert(**path);
            }
        }
    }
}

std::set<std::string> HeldImageFiles::heldAmong(const std::vector<std::string>& paths) const {
    std::set<std::string> held;
    const std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
        if (paths_.count(path) != 0) {
            held.insert(path);
        }
    }
    return held;
}

}  // namespace quillark
