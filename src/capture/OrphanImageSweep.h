#pragma once

#include <filesystem>
#include <stop_token>

#include "store/AppDatabase.h"
#include "store/HeldImageFiles.h"
#include "store/ImageStore.h"

namespace quillark {

// Removes the image files that no clip names, beside capture rather than in
// its way: the capture service only marks where the sweep starts
// (`ClipCaptureService::orphanCutoff`); the folders are read on the caller's
// thread, and each page of their files is looked up in the path indexes on a
// database reader.
class OrphanImageSweep {
  public:
    // Removes the files of "Images" and "Thumbnails" last written before
    // `writtenBefore` that no clip names and `held` does not hold, of those
    // written since the history at the path was started: older ones may be
    // another history's (a history file moved away, to be put back later),
    // and stay, unless this history recorded them as a deleted clip's; none
    // but those go where the start is unknown. Then forgets the records of
    // deleted clips' files that are gone, or named again.
    // `writtenBefore` must come from `orphanCutoff`, so that every file that
    // old belongs to a committed clip or to none. Ends early when `stop` is
    // requested; throws the database's error, and then removes nothing more.
    static void run(AppDatabase& database, const ImageStore& store, const HeldImageFiles& held,
                    std::filesystem::file_time_type writtenBefore, std::stop_token stop = {});
};

}  // namespace quillark
