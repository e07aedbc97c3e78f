#include "store/AppDatabase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

}  // namespace

std::filesystem::path AppDatabase::defaultDirectory() {
    const std::filesystem::path directory = dataHome() / kDirectoryName;
    if (std::filesystem::exists(directory) && !std::filesystem::is_directory(directory)) {
        throw std::filesystem::filesystem_error("The data folder is not a folder", directory,
                                                std::make_error_code(std::errc::not_a_directory));
    }
    if (!std::filesystem::exists(directory)) {
        std::filesystem::create_directories(directory.parent_path());
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::filesystem::filesystem_error(
                "Cannot create the data folder", directory,
                std::error_code(errno, std::generic_category()));
        }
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
    Migrator migrator;
    registerMigrations(migrator);
    migrator.migrate(*writer_);
}

void AppDatabase::registerMigrations(Migrator& migrator) {
    migrator.registerMigration("v1", &AppDatabase::migrateV1);
    migrator.registerMigration("v2", &AppDatabase::migrateV2);
    migrator.registerMigration("v3", &AppDatabase::migrateV3);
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

std::optional<std::string> AppDatabase::ftsQuery(std::string_view text, bool allTerms) {
    return buildMatchExpression(text, allTerms);
}

}  // namespace quillark
