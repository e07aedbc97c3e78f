#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/MemoryLog.h"
#include "store/StoreTestSupport.h"
#include "support/OtherProgram.h"

namespace quillark {
namespace {

using test::TempDir;

const std::vector<std::string> kAllMigrations{"v1", "v2", "v3", "v4", "v5", "v7", "v8"};

// A history as an older build wrote it: the migrations it had, three clips
// of two applications, a vector for each and a group holding the second.
void writeOlderHistory(const std::filesystem::path& directory, std::size_t migrations) {
    DatabasePool pool((directory / "quillark.sqlite").string());
    Migrator older;
    const std::vector<std::pair<std::string, Migrator::Migration>> steps{
        {"v1", &AppDatabase::migrateV1},
        {"v2", &AppDatabase::migrateV2},
        {"v3", &AppDatabase::migrateV3},
        {"v4", &AppDatabase::migrateV4}};
    for (std::size_t i = 0; i < migrations; ++i) {
        older.registerMigration(steps[i].first, steps[i].second);
    }
    older.migrate(pool);
    pool.write([](Connection& db) {
        db.execute(
            "INSERT INTO groups (id, name, updated_at) VALUES (7, 'g', '2026-01-02 03:04:05.000')");
        for (int i = 1; i <= 3; ++i) {
            db.execute(
                "INSERT INTO clips (id, created_at, last_used_at, kind, source_bundle_id, "
                "source_app_name, text, content_hash, group_id, byte_size) VALUES (?, "
                "'2026-01-02 03:04:05.000', '2026-01-02 03:04:05.000', 'text', ?, ?, ?, ?, ?, 5)",
                std::int64_t{i}, i == 1 ? "org.gone" : "org.kept", i == 1 ? "Gone" : "Kept",
                "word" + std::to_string(i), "hash" + std::to_string(i),
                i == 2 ? std::optional<std::int64_t>(7) : std::nullopt);
            db.execute(
                "INSERT INTO embeddings (clip_id, model_rev, dim, retrieval_vec) "
                "VALUES (?, 'rev', 1, x'00000000')",
                std::int64_t{i});
        }
    });
}

std::int64_t count(DatabasePool& pool, const std::string& sql) {
    return pool.read([&](Connection& db) { return db.fetchValue<std::int64_t>(sql).value_or(-1); });
}

// Another program (the sqlite3 shell, whose foreign keys are off by default,
// or a backup tool) changed the history behind the application's back: the
// next update must still open it, keep every clip and drop only what was
// derived from clips that are gone.
TEST(OlderHistory, RowsLeftPointingAtNothingAreRemovedAndTheClipsKept) {
    struct Case {
        const char* name;
        std::size_t migrations;  // of the build that wrote the file
        const char* otherProgram;
        std::int64_t removed;
    };
    const std::vector<Case> cases{
        {"a deleted clip's vector", 3, "DELETE FROM clips WHERE id = 1", 1},
        {"a deleted group", 3, "DELETE FROM groups", 1},
        {"a full-text row of no clip", 3,
         "INSERT INTO clips_fts (rowid, text) VALUES (99, 'ghost')", 1},
        {"a vector, the group and the count of a deleted clip's application", 4,
         "DELETE FROM groups; DELETE FROM clips WHERE id = 1;"
         "INSERT INTO source_app_counts VALUES ('org.gone', 'Gone', 1)",
         3},
        {"all at once", 4,
         "DELETE FROM clips WHERE id = 1; DELETE FROM groups;"
         "INSERT INTO clips_fts (rowid, text) VALUES (99, 'ghost')",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeOlderHistory(dir.path(), c.migrations);
        std::int64_t clipsLeft = 0;
        {
            test::OtherProgram other(dir.path() / "quillark.sqlite");
            ASSERT_EQ(other.exec(c.otherProgram), SQLITE_OK);
        }
        {
            DatabasePool pool((dir.path() / "quillark.sqlite").string());
            clipsLeft = count(pool, "SELECT count(*) FROM clips");
        }

        test::MemoryLog log;
        Logger logger(log, LogCategory::app);
        std::unique_ptr<AppDatabase> database;
        ASSERT_NO_THROW(
            database = std::make_unique<AppDatabase>(dir.path(), DatabasePool::Options{}, logger));
        DatabasePool& pool = database->writer();
        EXPECT_EQ(Migrator::appliedIdentifiers(pool), kAllMigrations);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM clips"), clipsLeft);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM embeddings"), clipsLeft);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'ghost'"), 0);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'word3'"), 1);
        EXPECT_EQ(
            count(pool, "SELECT count(*) FROM source_app_counts WHERE bundle_id = 'org.gone'"),
            clipsLeft == 3 ? 1 : 0);
        EXPECT_EQ(count(pool, "SELECT count(*) FROM clips_without_embedding"), 0);
        EXPECT_TRUE(log.contains(LogLevel::info, "Removed " + std::to_string(c.removed) +
                                                     " rows of derived data that referred to "
                                                     "nothing before updating the database"));

        // The history goes on working: a new clip and its vector are stored.
        const Clip added = test::insert(*database, test::textClip("after", test::at(0)));
        pool.write([&](Connection& db) {
            db.execute(
                "INSERT INTO embeddings (clip_id, model_rev, dim, retrieval_vec) "
                "VALUES (?, 'rev', 1, x'00000000')",
                *added.id);
        });
        EXPECT_EQ(count(pool, "SELECT count(*) FROM clips"), clipsLeft + 1);
    }
}

// The sweep of unused image files judges only what was written since the
// history at the path was started. A new file records the time it is made,
// once; a file of an earlier build, which has no such record, the time this
// build first opens it, so no older picture (of a history moved away, say)
// counts as its orphan.
TEST(OlderHistory, AHistoryRecordsWhenItWasStarted) {
    const auto started = [](const std::filesystem::path& directory) {
        AppDatabase database(directory);
        return database.writer().read(
            [](Connection& db) { return AppDatabase::historyStarted(db); });
    };
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "a file of an earlier build" : "a new file");
        TempDir dir;
        if (older) {
            writeOlderHistory(dir.path(), 4);
        }
        const Date before =
            std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
        const std::optional<Date> first = started(dir.path());
        ASSERT_TRUE(first);
        EXPECT_GE(*first, before);
        EXPECT_LE(*first, std::chrono::system_clock::now());
        EXPECT_EQ(started(dir.path()), first) << "kept at the next start";
    }
}

// An up-to-date history is opened without looking for such rows: a stray
// vector is no reason to write at every start.
TEST(OlderHistory, NothingIsRemovedWhenNoMigrationIsDue) {
    TempDir dir;
    { AppDatabase database(dir.path()); }
    {
        DatabasePool pool((dir.path() / "quillark.sqlite").string());
        pool.write([](Connection& db) {
            db.execute(
                "INSERT INTO clips (id, created_at, last_used_at, kind, text, content_hash) "
                "VALUES (1, '2026-01-02 03:04:05.000', '2026-01-02 03:04:05.000', 'text', 'x', "
                "'h')");
            db.execute(
                "INSERT INTO embeddings (clip_id, model_rev, dim, retrieval_vec) "
                "VALUES (1, 'rev', 1, x'00000000')");
        });
    }
    {
        test::OtherProgram other(dir.path() / "quillark.sqlite");
        ASSERT_EQ(other.exec("DELETE FROM clips"), SQLITE_OK);
    }
    test::MemoryLog log;
    Logger logger(log, LogCategory::app);
    AppDatabase database(dir.path(), DatabasePool::Options{}, logger);
    EXPECT_EQ(count(database.writer(), "SELECT count(*) FROM embeddings"), 1);
    EXPECT_TRUE(log.entries().empty());
}

// A history opened by a build with a migration this one lacks (a newer one,
// or one that recorded "v6") says so at every start.
TEST(OlderHistory, RecordedMigrationsThisBuildLacksAreLogged) {
    TempDir dir;
    { AppDatabase database(dir.path()); }
    {
        test::OtherProgram other(dir.path() / "quillark.sqlite");
        ASSERT_EQ(other.exec("INSERT INTO db_migrations VALUES ('v6'), ('v9-newer')"), SQLITE_OK);
    }
    test::MemoryLog log;
    Logger logger(log, LogCategory::app);
    AppDatabase database(dir.path(), DatabasePool::Options{}, logger);
    for (const char* name : {"v6", "v9-newer"}) {
        EXPECT_TRUE(
            log.contains(LogLevel::error, std::string("The database records the migration ") +
                                              name + ", which this build does not have"))
            << name;
    }
    EXPECT_EQ(log.entries().size(), 2u);
}

// Names that some build has recorded are never given to a new migration: a
// database holding one would skip it.
TEST(OlderHistory, NoMigrationTakesANameAnEarlierBuildRecorded) {
    Migrator migrator;
    AppDatabase::registerMigrations(migrator);
    EXPECT_THROW(migrator.registerMigration("v6", [](Connection&) {}), std::invalid_argument);
    EXPECT_NO_THROW(migrator.registerMigration("v9", [](Connection&) {}));
}

}  // namespace
}  // namespace quillark
