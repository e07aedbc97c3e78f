#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/DatabasePool.h"
#include "db/FileIdentity.h"
#include "db/Migrator.h"
#include "platform/Log.h"
#include "store/Clip.h"
#include "store/ClipFilter.h"
#include "store/ClipSort.h"
#include "store/Retention.h"
#include "store/SourceApp.h"

namespace quillark {

// The clip database: one SQLite file in the data folder, opened as a pool and
// migrated on creation. Every read, write and observation of the system goes
// through `writer()`. The clip operations below are plain functions over the
// connection of a transaction the caller runs on the pool (a write for the
// writing ones), so a throw rolls everything back.
class AppDatabase {
  public:
    static constexpr std::string_view fileName = "quillark.sqlite";

    // $XDG_DATA_HOME/Quillark (default ~/.local/share/Quillark), created with
    // mode 0700 when missing. Throws std::filesystem::filesystem_error.
    static std::filesystem::path defaultDirectory();

    // Opens or creates "quillark.sqlite" in `directory` and applies the
    // migrations not yet recorded. Throws DatabaseError.
    explicit AppDatabase(const std::filesystem::path& directory);
    // The same with the pool's options (a shorter wait for another program's lock).
    AppDatabase(const std::filesystem::path& directory, DatabasePool::Options options);
    // The same, telling `logger` what opening found amiss in the file.
    AppDatabase(const std::filesystem::path& directory, DatabasePool::Options options,
                const Logger& logger);
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    DatabasePool& writer() const { return *writer_; }

    // Whether the path still names the file the database writes (one look at
    // its device and inode). Where it names nothing, the file or its whole
    // folder deleted or moved away, a fresh history is started there first:
    // the folder made again, a new file with the schema, the ids going on
    // from the old file's. False when it names another file, a symbolic link
    // or a FIFO, which are never written into, or no fresh file could be
    // made yet: none is while the old file can't take in its whole log (a
    // read of an earlier state still going on, or, where it could only be
    // read, another program's change in that log), which the next look
    // tries again. Safe from any thread but never inside a write or a read.
    bool ensureFileAtPath();
    // Throws HistoryFileMoved unless ensureFileAtPath().
    void requireFileAtPath();
    // For tests of writes racing a fresh start: called once the old file
    // took in its whole log, before the new one is made. Set it before.
    void setFreshStartHook(std::function<void()> hook) { freshStartHook_ = std::move(hook); }

    // The schema's migrations, "v1" to "v5", "v7" and "v8", the identifiers earlier builds
    // used and gave up, and the cleanup that runs before migrating.
    static void registerMigrations(Migrator& migrator);
    // Removes the rows derived from clips that are no longer stored (vectors,
    // full-text rows, per-application counts, the list of clips awaiting a
    // vector) and clears references to groups that are gone: another program
    // (the sqlite3 shell, whose foreign keys are off) may have deleted clips
    // without them. Never removes a clip. Returns how many rows it changed.
    static std::int64_t removeDanglingDerivedRows(Connection& db);
    static void migrateV1(Connection& db);
    static void migrateV2(Connection& db);
    // Adds the HTML of rich text; clips stored before keep it NULL.
    static void migrateV3(Connection& db);
    // Indexes and counts that spare start-up and each commit a read of every clip.
    static void migrateV4(Connection& db);
    // The clips without a stored vector, kept by triggers, and an index on
    // the vectors' revision: the indexer's count and pick read only those.
    static void migrateV5(Connection& db);
    // Records when the history file was started: as it is made, or, for a
    // file of an earlier build, when this one first opened it. Image files
    // written before then are never this history's orphans.
    static void migrateV7(Connection& db);
    // When the history file the connection reads was started (see
    // migrateV7); none when another program removed the record.
    static std::optional<Date> historyStarted(Connection& db);
    // Records, by triggers, the picture files of clips deleted (or given
    // other pictures): however long before the start they were written, they
    // are this history's, and the sweep of unused image files judges them.
    static void migrateV8(Connection& db);
    // Of the paths given, those recorded as files of a deleted clip (see
    // migrateV8); none where another program removed the record.
    static std::set<std::string> deletedClipFiles(Connection& db,
                                                  const std::vector<std::string>& paths);
    // Every path recorded as a file of a deleted clip.
    static std::vector<std::string> allDeletedClipFiles(Connection& db);
    // Forgets the recorded paths of files that are `gone`, and those a clip
    // names again (put back by an undo) (inside a write transaction).
    static void forgetDeletedClipFiles(Connection& db, const std::vector<std::string>& gone);

    // --- Writes, deletes and retention (inside a write transaction) ---

    // The stored clip with that hash with its last use moved to `capturedAt`
    // and its copy count raised; none when no clip has that hash.
    static std::optional<Clip> bumpDuplicate(Connection& db, const std::string& contentHash,
                                             Date capturedAt);
    // Inserts all 18 columns (an absent id lets the database choose it);
    // returns the clip with its new id. A stored hash fails with a uniqueness error.
    static Clip insertClip(Connection& db, Clip clip);
    static void setPinned(Connection& db, const std::vector<std::int64_t>& ids, bool pinned);
    static void markUsed(Connection& db, std::int64_t id, Date date);
    // The clips as they were before being deleted (no defined order).
    static std::vector<Clip> deleteClips(Connection& db, const std::vector<std::int64_t>& ids);
    // The number of rows deleted.
    static std::int64_t deleteIDs(Connection& db, const std::vector<std::int64_t>& ids);
    // Clears the history: every unpinned clip, returned as it was.
    static std::vector<Clip> deleteUnpinned(Connection& db);
    // Deletes the unpinned clips outside the policy (least recently used go
    // first) and returns them as they were.
    static std::vector<Clip> applyRetention(Connection& db, const Retention& retention);
    // Inserts the clips again with their ids; a clip whose id or hash is taken is skipped.
    static void restoreClips(Connection& db, const std::vector<Clip>& clips);
    // Those of the image and thumbnail paths given that a clip refers to, each
    // looked up in the indexes of the two path columns (read only).
    static std::set<std::string> referencedImagePaths(Connection& db,
                                                      const std::vector<std::string>& paths);

    // --- Listing queries (inside any read or write) ---

    // The full-text match expression for the user's words, or none when they
    // hold no usable term. allTerms: every word must match, else any.
    static std::optional<std::string> ftsQuery(std::string_view text, bool allTerms);
    // The clips with these ids, by one query whatever the number; none for an empty list.
    static std::vector<Clip> fetchClips(Connection& db, const std::vector<std::int64_t>& ids);
    // The listing without keyword terms, in the sort's order.
    static std::vector<Clip> plainListing(Connection& db, const ClipFilter& filter, ClipSort sort,
                                          std::int64_t limit);
    // The SQL of plainListing, for callers that need the text itself.
    static std::string plainListingSQL(const ClipFilter& filter, ClipSort sort);
    // The applications clips came from, the one with most clips first.
    static std::vector<SourceApp> sourceApps(Connection& db);

  private:
    void open(const Logger* logger);
    void startFreshFile();
    // Folds the log of the file the writer has open into it, wherever it
    // went (the log stays beside `file`, the path), and returns the highest
    // clip id it ever gave out. Throws when the log could not be folded in
    // whole, saying why: it must stay then.
    static std::int64_t finishOldFile(Connection& db, const std::filesystem::path& file);
    // A new, migrated history file beside `file`, under a name of its own.
    static std::filesystem::path makeFreshFile(const std::filesystem::path& file,
                                               std::int64_t lastClipId);
    // The listing by sorting identifiers first, then fetching those clips.
    static std::vector<Clip> rankedListing(Connection& db, const SqlConditions& conditions,
                                           ClipSort sort, std::int64_t limit);

    std::unique_ptr<DatabasePool> writer_;
    std::optional<Logger> logger_;
    // Held while the file is looked at or replaced, which the capture actor
    // and the watch of the file both do.
    std::mutex fileMutex_;
    std::optional<FileIdentity> openedFile_;
    std::string freshFileError_;  // the last one logged, so a failing retry logs once
    std::function<void()> freshStartHook_;
};

// Binds a filter's arguments to parameters first, first+1, ...; returns the next free index.
int bindArguments(Statement& statement, const std::vector<SqlArgument>& arguments, int first = 1);

}  // namespace quillark
