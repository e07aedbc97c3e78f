#include "capture/OrphanImageSweep.h"

#include <chrono>
#include <utility>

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
        [&database, &held](const std::vector<ImageStore::StoredFile>& files) {
            std::vector<std::string> paths;
            paths.reserve(files.size());
            for (const ImageStore::StoredFile& file : files) {
                paths.push_back(file.path);
            }
            // The start is read on the same snapshot as the names: a fresh
            // history started meanwhile is judged by its own start.
            auto [started, kept] = database.writer().read([&paths](Connection& db) {
                return std::pair(AppDatabase::historyStarted(db),
                                 AppDatabase::referencedImagePaths(db, paths));
            });
            // A file written before the history at the path was started is
            // not its orphan: it may be a picture of a history moved away,
            // which the user may put back.
            const auto since = started ? std::chrono::file_clock::from_sys(*started)
                                       : std::filesystem::file_time_type::max();
            for (const ImageStore::StoredFile& file : files) {
                if (file.written < since) {
                    kept.insert(file.path);
                }
            }
            kept.merge(held.heldAmong(paths));
            return kept;
        },
        std::move(stop));
}

}  // namespace quillark
