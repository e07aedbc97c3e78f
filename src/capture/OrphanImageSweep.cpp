#include "capture/OrphanImageSweep.h"

#include <chrono>
#include <tuple>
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
            auto [started, kept, deleted] = database.writer().read([&paths](Connection& db) {
                return std::tuple(AppDatabase::historyStarted(db),
                                  AppDatabase::referencedImagePaths(db, paths),
                                  AppDatabase::deletedClipFiles(db, paths));
            });
            // A file written before the history at the path was started is
            // not its orphan: it may be a picture of a history moved away,
            // which the user may put back. One of a clip this history
            // deleted is, however old (a history of an earlier build records
            // as its start the update's first run).
            const auto since = started ? std::chrono::file_clock::from_sys(*started)
                                       : std::filesystem::file_time_type::max();
            for (const ImageStore::StoredFile& file : files) {
                if (file.written < since && deleted.count(file.path) == 0) {
                    kept.insert(file.path);
                }
            }
            kept.merge(held.heldAmong(paths));
            return kept;
        },
        stop);
    if (stop.stop_requested()) {
        return;
    }
    // The record of a deleted clip's file ends with the file; one still
    // there (held for an undo, or too young for this sweep) waits for the next.
    std::vector<std::string> recorded = database.writer().read(&AppDatabase::allDeletedClipFiles);
    if (recorded.empty()) {
        return;  // no write at a start with nothing to forget
    }
    std::vector<std::string> gone;
    for (std::string& path : recorded) {
        if (!store.hasFile(path)) {
            gone.push_back(std::move(path));
        }
    }
    database.writer().write(
        [&gone](Connection& db) { AppDatabase::forgetDeletedClipFiles(db, gone); });
}

}  // namespace quillark
