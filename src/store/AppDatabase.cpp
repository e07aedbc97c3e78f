#include "store/AppDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include "db/DatabaseError.h"
#include "store/HistoryFileMoved.h"
#include "store/MatchExpression.h"

namespace quillark {

namespace {

constexpr std::string_view kDirectoryName = "Quillark";

// The schema is a file format: later builds open databases of earlier ones,
// so these texts never change; new schema goes into new migrations.
constexpr std::string_view kCreateGroups =
    "CREATE TABLE \"groups\" ("
    "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"name\" TEXT NOT NULL, "
    "\"centroid\" BLOB, "
    "\"member_count\" INTEGER NOT NULL DEFAULT 0, "
    "\"updated_at\" DATETIME NOT NULL)";

constexpr std::string_view kCreateClips =
    "CREATE TABLE \"clips\" ("
    "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"created_at\" DATETIME NOT NULL, "
    "\"last_used_at\" DATETIME NOT NULL, "
    "\"kind\" TEXT NOT NULL, "
    "\"source_bundle_id\" TEXT, "
    "\"source_app_name\" TEXT, "
    "\"text\" TEXT, "
    "\"rtf_data\" BLOB, "
    "\"url\" TEXT, "
    "\"image_path\" TEXT, "
    "\"thumb_path\" TEXT, "
    "\"ocr_text\" TEXT, "
    "\"content_hash\" TEXT NOT NULL UNIQUE, "
    "\"pinned\" BOOLEAN NOT NULL DEFAULT 0, "
    "\"group_id\" INTEGER REFERENCES \"groups\"(\"id\") ON DELETE SET NULL, "
    "\"dup_count\" INTEGER NOT NULL DEFAULT 1, "
    "\"byte_size\" INTEGER NOT NULL DEFAULT 0)";

constexpr std::string_view kCreateClipsCreatedAtIndex =
    "CREATE INDEX \"clips_on_created_at\" ON \"clips\"(\"created_at\")";
constexpr std::string_view kCreateClipsLastUsedAtIndex =
    "CREATE INDEX \"clips_on_last_used_at\" ON \"clips\"(\"last_used_at\")";

constexpr std::string_view kCreateEmbeddings =
    "CREATE TABLE \"embeddings\" ("
    "\"clip_id\" INTEGER PRIMARY KEY REFERENCES \"clips\"(\"id\") ON DELETE CASCADE, "
    "\"model_rev\" TEXT NOT NULL, "
    "\"dim\" INTEGER NOT NULL, "
    "\"retrieval_vec\" BLOB NOT NULL, "
    "\"cluster_vec\" BLOB)";

constexpr std::string_view kCreateFullText =
    "CREATE VIRTUAL TABLE clips_fts USING fts5(\n"
    "    text, ocr_text, url, source_app_name,\n"
    "    content='clips', content_rowid='id',\n"
    "    tokenize='unicode61 remove_diacritics 2'\n"
    ");\n"
    "\n"
    "CREATE TRIGGER clips_fts_ai AFTER INSERT ON clips BEGIN\n"
    "    INSERT INTO clips_fts(rowid, text, ocr_text, url, source_app_name)\n"
    "    VALUES (new.id, new.text, new.ocr_text, new.url, new.source_app_name);\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER clips_fts_ad AFTER DELETE ON clips BEGIN\n"
    "    INSERT INTO clips_fts(clips_fts, rowid, text, ocr_text, url, source_app_name)\n"
    "    VALUES ('delete', old.id, old.text, old.ocr_text, old.url, old.source_app_name);\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER clips_fts_au AFTER UPDATE OF text, ocr_text, url, source_app_name ON clips "
    "BEGIN\n"
    "    INSERT INTO clips_fts(clips_fts, rowid, text, ocr_text, url, source_app_name)\n"
    "    VALUES ('delete', old.id, old.text, old.ocr_text, old.url, old.source_app_name);\n"
    "    INSERT INTO clips_fts(rowid, text, ocr_text, url, source_app_name)\n"
    "    VALUES (new.id, new.text, new.ocr_text, new.url, new.source_app_name);\n"
    "END;";

constexpr std::string_view kCreatePinnedLastUsedIndex =
    "CREATE INDEX \"clips_on_pinned_last_used\" ON \"clips\"(\"pinned\", \"last_used_at\")";

constexpr std::string_view kAddClipsHtmlData =
    "ALTER TABLE \"clips\" ADD COLUMN \"html_data\" BLOB";

// What start-up and every commit ask of the whole history, answered from
// indexes (the partial ones hold only the few rows that qualify) and from a
// per-application count the triggers keep, so that none of it reads every clip.
constexpr std::string_view kCreateScaleIndexes =
    "CREATE INDEX \"clips_awaiting_ocr\" ON \"clips\"(\"id\")\n"
    "    WHERE image_path IS NOT NULL AND ocr_text IS NULL;\n"
    "CREATE INDEX \"clips_files_without_image\" ON \"clips\"(\"id\")\n"
    "    WHERE kind = 'file' AND image_path IS NULL;\n"
    "CREATE INDEX \"clips_on_image_path\" ON \"clips\"(\"image_path\")\n"
    "    WHERE image_path IS NOT NULL;\n"
    "CREATE INDEX \"clips_on_thumb_path\" ON \"clips\"(\"thumb_path\")\n"
    "    WHERE thumb_path IS NOT NULL;\n"
    "\n"
    "CREATE TABLE \"source_app_counts\" (\n"
    "    \"bundle_id\" TEXT NOT NULL,\n"
    "    \"name\" TEXT,\n"
    "    \"clip_count\" INTEGER NOT NULL);\n"
    "CREATE INDEX \"source_app_counts_on_app\" ON \"source_app_counts\"(\"bundle_id\", \"name\");\n"
    "INSERT INTO source_app_counts (bundle_id, name, clip_count)\n"
    "    SELECT source_bundle_id, source_app_name, COUNT(*) FROM clips\n"
    "    WHERE source_bundle_id IS NOT NULL GROUP BY source_bundle_id, source_app_name;\n"
    "\n"
    "CREATE TRIGGER source_app_counts_ai AFTER INSERT ON clips\n"
    "WHEN new.source_bundle_id IS NOT NULL BEGIN\n"
    "    INSERT INTO source_app_counts (bundle_id, name, clip_count)\n"
    "        SELECT new.source_bundle_id, new.source_app_name, 0 WHERE NOT EXISTS (\n"
    "            SELECT 1 FROM source_app_counts\n"
    "            WHERE bundle_id = new.source_bundle_id AND name IS new.source_app_name);\n"
    "    UPDATE source_app_counts SET clip_count = clip_count + 1\n"
    "        WHERE bundle_id = new.source_bundle_id AND name IS new.source_app_name;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER source_app_counts_ad AFTER DELETE ON clips\n"
    "WHEN old.source_bundle_id IS NOT NULL BEGIN\n"
    "    UPDATE source_app_counts SET clip_count = clip_count - 1\n"
    "        WHERE bundle_id = old.source_bundle_id AND name IS old.source_app_name;\n"
    "    DELETE FROM source_app_counts\n"
    "        WHERE bundle_id = old.source_bundle_id AND name IS old.source_app_name\n"
    "        AND clip_count <= 0;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER source_app_counts_au AFTER UPDATE OF source_bundle_id, source_app_name ON "
    "clips\n"
    "BEGIN\n"
    "    UPDATE source_app_counts SET clip_count = clip_count - 1\n"
    "        WHERE bundle_id = old.source_bundle_id AND name IS old.source_app_name;\n"
    "    DELETE FROM source_app_counts\n"
    "        WHERE bundle_id = old.source_bundle_id AND name IS old.source_app_name\n"
    "        AND clip_count <= 0;\n"
    "    INSERT INTO source_app_counts (bundle_id, name, clip_count)\n"
    "        SELECT new.source_bundle_id, new.source_app_name, 0\n"
    "        WHERE new.source_bundle_id IS NOT NULL AND NOT EXISTS (\n"
    "            SELECT 1 FROM source_app_counts\n"
    "            WHERE bundle_id = new.source_bundle_id AND name IS new.source_app_name);\n"
    "    UPDATE source_app_counts SET clip_count = clip_count + 1\n"
    "        WHERE bundle_id = new.source_bundle_id AND name IS new.source_app_name;\n"
    "END;";

// The clips that have no stored vector, kept by triggers, so that the count
// of clips waiting for one (asked after every commit) and the pick of the
// next ones read only those; with the index on the revision, vectors of an
// earlier revision are found without reading every vector either.
constexpr std::string_view kCreateEmbeddingBacklog =
    "CREATE TABLE \"clips_without_embedding\" (\"clip_id\" INTEGER PRIMARY KEY);\n"
    "INSERT INTO clips_without_embedding (clip_id)\n"
    "    SELECT id FROM clips\n"
    "    WHERE NOT EXISTS (SELECT 1 FROM embeddings WHERE clip_id = clips.id);\n"
    "CREATE INDEX \"embeddings_on_model_rev\" ON \"embeddings\"(\"model_rev\");\n"
    "\n"
    "CREATE TRIGGER clips_without_embedding_ai AFTER INSERT ON clips BEGIN\n"
    "    INSERT OR IGNORE INTO clips_without_embedding (clip_id) SELECT new.id\n"
    "        WHERE NOT EXISTS (SELECT 1 FROM embeddings WHERE clip_id = new.id);\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER clips_without_embedding_ad AFTER DELETE ON clips BEGIN\n"
    "    DELETE FROM clips_without_embedding WHERE clip_id = old.id;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER clips_without_embedding_au AFTER UPDATE OF id ON clips BEGIN\n"
    "    DELETE FROM clips_without_embedding WHERE clip_id = old.id;\n"
    "    INSERT OR IGNORE INTO clips_without_embedding (clip_id) SELECT new.id\n"
    "        WHERE NOT EXISTS (SELECT 1 FROM embeddings WHERE clip_id = new.id);\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER embeddings_backlog_ai AFTER INSERT ON embeddings BEGIN\n"
    "    DELETE FROM clips_without_embedding WHERE clip_id = new.clip_id;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER embeddings_backlog_ad AFTER DELETE ON embeddings BEGIN\n"
    "    INSERT OR IGNORE INTO clips_without_embedding (clip_id) SELECT old.clip_id\n"
    "        WHERE EXISTS (SELECT 1 FROM clips WHERE id = old.clip_id)\n"
    "        AND NOT EXISTS (SELECT 1 FROM embeddings WHERE clip_id = old.clip_id);\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER embeddings_backlog_au AFTER UPDATE OF clip_id ON embeddings BEGIN\n"
    "    DELETE FROM clips_without_embedding WHERE clip_id = new.clip_id;\n"
    "    INSERT OR IGNORE INTO clips_without_embedding (clip_id) SELECT old.clip_id\n"
    "        WHERE EXISTS (SELECT 1 FROM clips WHERE id = old.clip_id)\n"
    "        AND NOT EXISTS (SELECT 1 FROM embeddings WHERE clip_id = old.clip_id);\n"
    "END;";

// One row: when this history file was started.
constexpr std::string_view kCreateHistoryFile =
    "CREATE TABLE \"history_file\" (\"started_at\" DATETIME NOT NULL)";

// The picture files of the clips deleted (or given other pictures) since the
// sweep of unused image files last saw them go. However old such a file is,
// it is this history's: no clip of another history names it.
constexpr std::string_view kCreateDeletedClipFiles =
    "CREATE TABLE \"deleted_clip_files\" (\"path\" TEXT NOT NULL PRIMARY KEY);\n"
    "\n"
    "CREATE TRIGGER deleted_clip_files_ad AFTER DELETE ON clips\n"
    "WHEN old.image_path IS NOT NULL OR old.thumb_path IS NOT NULL BEGIN\n"
    "    INSERT OR IGNORE INTO deleted_clip_files (path)\n"
    "        SELECT old.image_path WHERE old.image_path IS NOT NULL;\n"
    "    INSERT OR IGNORE INTO deleted_clip_files (path)\n"
    "        SELECT old.thumb_path WHERE old.thumb_path IS NOT NULL;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER deleted_clip_files_au AFTER UPDATE OF image_path, thumb_path ON clips BEGIN\n"
    "    INSERT OR IGNORE INTO deleted_clip_files (path)\n"
    "        SELECT old.image_path WHERE old.image_path IS NOT new.image_path;\n"
    "    INSERT OR IGNORE INTO deleted_clip_files (path)\n"
    "        SELECT old.thumb_path WHERE old.thumb_path IS NOT new.thumb_path;\n"
    "END;";

// The base of the data folder: $XDG_DATA_HOME when it is an absolute path
// (relative values are ignored, as the XDG rules ask), else ~/.local/share.
std::filesystem::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        throw std::filesystem::filesystem_error(
            "Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set",
            std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return std::filesystem::path(home) / ".local" / "share";
}

// Creates the data folder, which only the user may enter, and the folders above it.
void createDataFolder(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory.parent_path());
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::filesystem::filesystem_error("Cannot create the data folder", directory,
                                                std::error_code(errno, std::generic_category()));
    }
}

[[noreturn]] void throwErrno(const std::string& what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

}  // namespace

std::filesystem::path AppDatabase::defaultDirectory() {
    const std::filesystem::path directory = dataHome() / kDirectoryName;
    if (std::filesystem::exists(directory) && !std::filesystem::is_directory(directory)) {
        throw std::filesystem::filesystem_error("The data folder is not a folder", directory,
                                                std::make_error_code(std::errc::not_a_directory));
    }
    if (!std::filesystem::exists(directory)) {
        createDataFolder(directory);
    }
    // Only the user may read the clips, also in a folder made by an older
    // build; a failure here must not stop the start.
    ::chmod(directory.c_str(), 0700);
    return directory;
}

AppDatabase::AppDatabase(const std::filesystem::path& directory)
    : AppDatabase(directory, DatabasePool::Options{}) {}

AppDatabase::AppDatabase(const std::filesystem::path& directory, DatabasePool::Options options)
    : writer_(std::make_unique<DatabasePool>((directory / fileName).string(), options)) {
    open(nullptr);
}

AppDatabase::AppDatabase(const std::filesystem::path& directory, DatabasePool::Options options,
                         const Logger& logger)
    : writer_(std::make_unique<DatabasePool>((directory / fileName).string(), options)),
      logger_(logger) {
    open(&logger);
}

void AppDatabase::open(const Logger* logger) {
    // Taken as the file is opened, before anything can be written into it.
    openedFile_ = FileIdentity::ofRegularFile(writer_->path());
    Migrator migrator;
    registerMigrations(migrator);
    if (logger != nullptr) {
        migrator.setLogger(*logger);
    }
    migrator.migrate(*writer_);
}

bool AppDatabase::ensureFileAtPath() {
    std::lock_guard lock(fileMutex_);
    const std::string& path = writer_->path();
    if (openedFile_ && FileIdentity::ofRegularFile(path) == openedFile_) {
        return true;
    }
    if (FileIdentity::kindAt(path) != FileIdentity::Kind::none) {
        return false;  // not ours: never written into
    }
    try {
        startFreshFile();
    } catch (const std::exception& e) {
        if (logger_ && std::exchange(freshFileError_, e.what()) != e.what()) {
            logger_->error("Could not start a new history file: %s", {e.what()});
        }
        return false;
    }
    freshFileError_.clear();
    if (logger_) {
        logger_->info("Started a new history file: the one in use was deleted from its folder");
    }
    return true;
}

void AppDatabase::requireFileAtPath() {
    if (!ensureFileAtPath()) {
        throw HistoryFileMoved(writer_->path());
    }
}

// With fileMutex_ held and nothing at the path.
void AppDatabase::startFreshFile() {
    namespace fs = std::filesystem;
    const fs::path file(writer_->path());
    createDataFolder(file.parent_path());
    std::int64_t lastClipId = 0;
    std::optional<FileIdentity> identity;
    // The writer stays taken from the old file's last look until the new one
    // is open: a write meanwhile (a vector, a recognised text, a delete)
    // would go into the old log, which is removed here.
    const auto putNew = [&] {
        if (freshStartHook_) {
            freshStartHook_();
        }
        const fs::path made = makeFreshFile(file, lastClipId);
        // A fresh file must not meet the old one's log: SQLite would read it as its own.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::remove(fs::path(file.string() + suffix));
        }
        identity = FileIdentity::ofRegularFile(made.string());
        // Unlike a rename, a link never replaces what was put at the path meanwhile.
        const bool linked = ::link(made.c_str(), file.c_str()) == 0;
        const int linkError = errno;
        fs::remove(made);
        if (!linked) {
            identity.reset();
            errno = linkError;
            throwErrno("Cannot put the new history file in place", file);
        }
    };
    try {
        writer_->replaceFile(
            [&lastClipId, &file](Connection& db) { lastClipId = finishOldFile(db, file); }, putNew);
    } catch (...) {
        if (identity && FileIdentity::ofRegularFile(file.string()) == identity) {
            fs::remove(file);  // the next look tries again
        }
        throw;
    }
    openedFile_ = identity;
}

std::int64_t AppDatabase::finishOldFile(Connection& db, const std::filesystem::path& file) {
    // Its log, named after the path, is about to be removed: every change
    // in it must be in the file first.
    if (db.isReadOnly()) {
        // A writer that could only read wrote nothing into the log, and can
        // fold nothing into the file: an empty log holds nothing to lose,
        // any other only what another program wrote there.
        std::error_code error;
        const std::uintmax_t logSize = std::filesystem::file_size(file.string() + "-wal", error);
        if (error ? error != std::errc::no_such_file_or_directory : logSize > 0) {
            throw std::runtime_error(
                "the history file that went away could only be read, so the changes another "
                "program left in its log could not be put into it; copies wait, and the next "
                "look tries again");
        }
    } else {
        // Unlike a passive one, a full checkpoint waits (as long as a write
        // waits for a lock) for reads of an earlier state, which keep the
        // changes after it in the log.
        const auto [busy, logged, written] =
            db.fetchOne("PRAGMA wal_checkpoint(FULL)", [](const Row& row) {
                  return std::tuple(row.get<std::int64_t>(0), row.get<std::int64_t>(1),
                                    row.get<std::int64_t>(2));
              }).value();
        if (busy != 0 || logged != written) {
            throw std::runtime_error(
                "the history file that went away could not take in its last changes yet (a "
                "read of it is still going on); copies wait, and the next look tries again");
        }
    }
    try {
        return db.fetchValue<std::int64_t>("SELECT seq FROM sqlite_sequence WHERE name = 'clips'")
            .value_or(0);
    } catch (const DatabaseError&) {
        return std::int64_t{0};  // the old file unreadable: its ids are lost with it
    }
}

std::filesystem::path AppDatabase::makeFreshFile(const std::filesystem::path& file,
                                                 std::int64_t lastClipId) {
    std::string name = file.string() + ".new-XXXXXX";
    // Made by us alone (O_EXCL), so no one else's file is ever opened here.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throwErrno("Cannot make a new history file", file.parent_path());
    }
    ::close(fd);
    try {
        DatabasePool pool(name, DatabasePool::Options{.maxReaders = 1});
        Migrator migrator;
        registerMigrations(migrator);
        migrator.migrate(pool);
        // Ids go on from the old file's, so that none given to a clip of it,
        // which vectors and undo may still name, means another clip here.
        if (lastClipId > 0) {
            pool.write([lastClipId](Connection& db) {
                db.execute("INSERT INTO sqlite_sequence (name, seq) VALUES ('clips', ?)",
                           lastClipId);
            });
        }
    } catch (...) {
        std::filesystem::remove(name);
        throw;
    }
    // Closed, the pool folded its log into the file and removed it.
    return name;
}

void AppDatabase::registerMigrations(Migrator& migrator) {
    // Recorded by builds that had a migration of that name; a new migration
    // under it would be skipped in their databases.
    migrator.retire("v6");
    migrator.setCleanup(&AppDatabase::removeDanglingDerivedRows);
    migrator.registerMigration("v1", &AppDatabase::migrateV1);
    migrator.registerMigration("v2", &AppDatabase::migrateV2);
    migrator.registerMigration("v3", &AppDatabase::migrateV3);
    migrator.registerMigration("v4", &AppDatabase::migrateV4);
    migrator.registerMigration("v5", &AppDatabase::migrateV5);
    migrator.registerMigration("v7", &AppDatabase::migrateV7);
    migrator.registerMigration("v8", &AppDatabase::migrateV8);
}

void AppDatabase::migrateV1(Connection& db) {
    db.executeScript(kCreateGroups);
    db.executeScript(kCreateClips);
    db.executeScript(kCreateClipsCreatedAtIndex);
    db.executeScript(kCreateClipsLastUsedAtIndex);
    db.executeScript(kCreateEmbeddings);
    db.executeScript(kCreateFullText);
}

void AppDatabase::migrateV2(Connection& db) {
    db.execute(kCreatePinnedLastUsedIndex);
}

void AppDatabase::migrateV3(Connection& db) {
    db.execute(kAddClipsHtmlData);
}

void AppDatabase::migrateV4(Connection& db) {
    db.executeScript(kCreateScaleIndexes);
}

void AppDatabase::migrateV5(Connection& db) {
    db.executeScript(kCreateEmbeddingBacklog);
}

void AppDatabase::migrateV7(Connection& db) {
    // A file of an earlier build has no record of its start: the time of
    // this first open is the safe side, keeping a few orphans older than
    // that rather than any picture of a history moved away.
    db.execute(kCreateHistoryFile);
    db.execute("INSERT INTO history_file (started_at) VALUES (?)",
               std::chrono::system_clock::now());
}

void AppDatabase::migrateV8(Connection& db) {
    db.executeScript(kCreateDeletedClipFiles);
}

std::optional<Date> AppDatabase::historyStarted(Connection& db) {
    if (!db.hasTable("history_file")) {
        return std::nullopt;
    }
    return db.fetchValue<Date>("SELECT max(started_at) FROM history_file");
}

std::set<std::string> AppDatabase::deletedClipFiles(Connection& db,
                                                    const std::vector<std::string>& paths) {
    std::set<std::string> deleted;
    if (!db.hasTable("deleted_clip_files")) {
        return deleted;
    }
    // One path a run: a file name is any bytes, which a JSON list could not carry.
    Statement recorded = db.prepare("SELECT 1 FROM deleted_clip_files WHERE path = ?");
    for (const std::string& path : paths) {
        recorded.bind(path);
        if (recorded.step()) {
            deleted.insert(path);
        }
    }
    return deleted;
}

std::vector<std::string> AppDatabase::allDeletedClipFiles(Connection& db) {
    if (!db.hasTable("deleted_clip_files")) {
        return {};
    }
    return db.fetchAll("SELECT path FROM deleted_clip_files",
                       [](const Row& row) { return row.get<std::string>(0); });
}

void AppDatabase::forgetDeletedClipFiles(Connection& db, const std::vector<std::string>& gone) {
    if (!db.hasTable("deleted_clip_files")) {
        return;
    }
    Statement forget = db.prepare("DELETE FROM deleted_clip_files WHERE path = ?");
    for (const std::string& path : gone) {
        forget.bind(path);
        forget.step();
    }
    // A clip put back names its files again; deleted anew, it records them again.
    db.execute(
        "DELETE FROM deleted_clip_files WHERE EXISTS (SELECT 1 FROM clips WHERE image_path = "
        "deleted_clip_files.path) "
        "OR EXISTS (SELECT 1 FROM clips WHERE thumb_path = deleted_clip_files.path)");
}

std::int64_t AppDatabase::removeDanglingDerivedRows(Connection& db) {
    const auto changed = [&](std::string_view sql) {
        db.execute(sql);
        return db.changes();
    };
    std::int64_t total = 0;
    if (!db.hasTable("clips")) {
        return total;
    }
    if (db.hasTable("embeddings")) {
        total += changed("DELETE FROM embeddings WHERE clip_id NOT IN (SELECT id FROM clips)");
    }
    if (db.hasTable("clips_without_embedding")) {
        total += changed(
            "DELETE FROM clips_without_embedding WHERE clip_id NOT IN (SELECT id FROM clips)");
    }
    if (db.hasTable("groups")) {
        // What the reference's ON DELETE SET NULL would have done.
        total += changed(
            "UPDATE clips SET group_id = NULL WHERE group_id IS NOT NULL "
            "AND group_id NOT IN (SELECT id FROM \"groups\")");
    }
    if (db.hasTable("source_app_counts")) {
        total += changed(
            "DELETE FROM source_app_counts WHERE NOT EXISTS (SELECT 1 FROM (\n"
            "    SELECT DISTINCT source_bundle_id AS bundle_id, source_app_name AS name\n"
            "    FROM clips WHERE source_bundle_id IS NOT NULL) AS stored\n"
            "    WHERE stored.bundle_id = source_app_counts.bundle_id\n"
            "    AND stored.name IS source_app_counts.name)");
    }
    if (db.hasTable("clips_fts_docsize")) {
        // A row of an external-content index can only be taken out with the
        // values it was made from, which went with the clip: build it anew.
        const std::int64_t stale =
            db.fetchValue<std::int64_t>(
                  "SELECT count(*) FROM clips_fts_docsize WHERE id NOT IN (SELECT id FROM clips)")
                .value_or(0);
        if (stale > 0) {
            db.execute("INSERT INTO clips_fts(clips_fts) VALUES ('rebuild')");
            total += stale;
        }
    }
    return total;
}

std::optional<std::string> AppDatabase::ftsQuery(std::string_view text, bool allTerms) {
    return buildMatchExpression(text, allTerms);
}

}  // namespace quillark
