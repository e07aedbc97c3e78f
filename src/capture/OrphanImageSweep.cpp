#include "capture/OrphanImageSweep.h"

namespace quillark {

void OrphanImageSweep::run(AppDatabase& database, const ImageStore& store,
                           std::filesystem::file_time_type writtenBefore, std::stop_token stop) {
    // Each page is read on a snapshot taken after the cutoff was marked, so it
    // sees the row of every capture that saved a file before then.
    store.removeOrphans(
        writtenBefore,
        [&database](const std::vector<std::string>& paths) {
            return database.writer().read(
                [&paths](Connection& db) { return AppDatabase::referencedImagePaths(db, paths); });
        },
        std::move(stop));
}

}  // namespace quillark
