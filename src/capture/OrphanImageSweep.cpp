#include "capture/OrphanImageSweep.h"

namespace quillark {

void OrphanImageSweep::run(AppDatabase& database, const ImageStore& store,
                           const HeldImageFiles& held,
                           std::filesystem::file_time_type writtenBefore, std::stop_token stop) {
    // Each page is read on a snapshot taken after the cutoff was marked, so it
    // sees the row of every capture that saved a file before then. The holds
    // are read after the snapshot: a delete that kept its files and committed
    // before the snapshot held them before it committed.
    store.removeOrphans(
        writtenBefore,
        [&database, &held](const std::vector<std::string>& paths) {
            std::set<std::string> kept = database.writer().read(
                [&paths](Connection& db) { return AppDatabase::referencedImagePaths(db, paths); });
            kept.merge(held.heldAmong(paths));
            return kept;
        },
        std::move(stop));
}

}  // namespace quillark
