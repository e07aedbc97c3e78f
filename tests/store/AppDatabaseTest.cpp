#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

#include "db/DatabaseError.h"
#include "store/StoreTestSupport.h"
#include "support/OtherProgram.h"

namespace quillark {
namespace {

using test::TempDir;

struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull;
    std::optional<std::string> defaultValue;
    int primaryKey;
    bool operator==(const ColumnInfo&) const = default;
};

std::vector<ColumnInfo> columnsOf(DatabasePool& pool, const std::string& table) {
    return pool.read([&](Connection& db) {
        return db.fetchAll(
            "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
            [](const Row& row) {
                return ColumnInfo{row.get<std::string>("name"), row.get<std::string>("type"),
                                  row.get<bool>("notnull"),
                                  row.get<std::optional<std::string>>("dflt_value"),
                                  row.get<int>("pk")};
            },
            table);
    });
}

std::string schemaObjects(DatabasePool& pool) {
    return pool.read([](Connection& db) {
        return db
            .fetchValue<std::string>(
                "SELECT group_concat(type || ' ' || name, ', ') FROM "
                "(SELECT type, name FROM sqlite_master ORDER BY type, name)")
            .value_or("");
    });
}

std::optional<std::string> sqlOf(DatabasePool& pool, const std::string& name) {
    return pool.read([&](Connection& db) {
        return db.fetchValue<std::string>("SELECT sql FROM sqlite_master WHERE name = ?", name);
    });
}

TEST(AppDatabase, CreatesTheSchema) {
    TempDir dir;
    AppDatabase database(dir.path());
    DatabasePool& pool = database.writer();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "quillark.sqlite"));
    EXPECT_EQ(Migrator::appliedIdentifiers(pool),
              (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v7", "v8"}));

    using C = ColumnInfo;
    EXPECT_EQ(columnsOf(pool, "groups"),
              (std::vector<C>{{"id", "INTEGER", false, std::nullopt, 1},
                              {"name", "TEXT", true, std::nullopt, 0},
                              {"centroid", "BLOB", false, std::nullopt, 0},
                              {"member_count", "INTEGER", true, "0", 0},
                              {"updated_at", "DATETIME", true, std::nullopt, 0}}));
    EXPECT_EQ(columnsOf(pool, "clips"),
              (std::vector<C>{{"id", "INTEGER", false, std::nullopt, 1},
                              {"created_at", "DATETIME", true, std::nullopt, 0},
                              {"last_used_at", "DATETIME", true, std::nullopt, 0},
                              {"kind", "TEXT", true, std::nullopt, 0},
                              {"source_bundle_id", "TEXT", false, std::nullopt, 0},
                              {"source_app_name", "TEXT", false, std::nullopt, 0},
                              {"text", "TEXT", false, std::nullopt, 0},
                              {"rtf_data", "BLOB", false, std::nullopt, 0},
                              {"url", "TEXT", false, std::nullopt, 0},
                              {"image_path", "TEXT", false, std::nullopt, 0},
                              {"thumb_path", "TEXT", false, std::nullopt, 0},
                              {"ocr_text", "TEXT", false, std::nullopt, 0},
                              {"content_hash", "TEXT", true, std::nullopt, 0},
                              {"pinned", "BOOLEAN", true, "0", 0},
                              {"group_id", "INTEGER", false, std::nullopt, 0},
                              {"dup_count", "INTEGER", true, "1", 0},
                              {"byte_size", "INTEGER", true, "0", 0},
                              {"html_data", "BLOB", false, std::nullopt, 0}}));
    EXPECT_EQ(columnsOf(pool, "embeddings"),
              (std::vector<C>{{"clip_id", "INTEGER", false, std::nullopt, 1},
                              {"model_rev", "TEXT", true, std::nullopt, 0},
                              {"dim", "INTEGER", true, std::nullopt, 0},
                              {"retrieval_vec", "BLOB", true, std::nullopt, 0},
                              {"cluster_vec", "BLOB", false, std::nullopt, 0}}));

    // Foreign keys: (table, from, to, on delete).
    auto foreignKeys = [&](const std::string& table) {
        return pool.read([&](Connection& db) {
            return db.fetchAll(
                "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)",
                [](const Row& row) {
                    return row.get<std::string>(0) + "." + row.get<std::string>(2) + " <- " +
                           row.get<std::string>(1) + " " + row.get<std::string>(3);
                },
                table);
        });
    };
    EXPECT_EQ(foreignKeys("clips"), std::vector<std::string>{"groups.id <- group_id SET NULL"});
    EXPECT_EQ(foreignKeys("embeddings"), std::vector<std::string>{"clips.id <- clip_id CASCADE"});

    // Indexes: name, uniqueness and columns.
    auto indexes = pool.read([](Connection& db) {
        return db.fetchAll(
            "SELECT il.name || (CASE il.\"unique\" WHEN 1 THEN ' unique' ELSE '' END) || ' (' || "
            "(SELECT group_concat(name, ', ') FROM pragma_index_info(il.name)) || ')' "
            "FROM pragma_index_list('clips') AS il ORDER BY il.name",
            [](const Row& row) { return row.get<std::string>(0); });
    });
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "clips_awaiting_ocr (id)", "clips_files_without_image (id)",
                           "clips_on_created_at (created_at)", "clips_on_image_path (image_path)",
                           "clips_on_last_used_at (last_used_at)",
                           "clips_on_pinned_last_used (pinned, last_used_at)",
                           "clips_on_thumb_path (thumb_path)",
                           "sqlite_autoindex_clips_1 unique (content_hash)"}));

    EXPECT_EQ(sqlOf(pool, "clips_fts"),
              "CREATE VIRTUAL TABLE clips_fts USING fts5(\n    text, ocr_text, url, "
              "source_app_name,\n    content='clips', content_rowid='id',\n    "
              "tokenize='unicode61 remove_diacritics 2'\n)");
    EXPECT_EQ(sqlOf(pool, "clips_fts_ai"),
              "CREATE TRIGGER clips_fts_ai AFTER INSERT ON clips BEGIN\n    INSERT INTO "
              "clips_fts(rowid, text, ocr_text, url, source_app_name)\n    VALUES (new.id, "
              "new.text, new.ocr_text, new.url, new.source_app_name);\nEND");
    EXPECT_EQ(sqlOf(pool, "clips_fts_ad"),
              "CREATE TRIGGER clips_fts_ad AFTER DELETE ON clips BEGIN\n    INSERT INTO "
              "clips_fts(clips_fts, rowid, text, ocr_text, url, source_app_name)\n    VALUES "
              "('delete', old.id, old.text, old.ocr_text, old.url, old.source_app_name);\nEND");
    EXPECT_EQ(sqlOf(pool, "clips_fts_au"),
              "CREATE TRIGGER clips_fts_au AFTER UPDATE OF text, ocr_text, url, source_app_name "
              "ON clips BEGIN\n    INSERT INTO clips_fts(clips_fts, rowid, text, ocr_text, url, "
              "source_app_name)\n    VALUES ('delete', old.id, old.text, old.ocr_text, old.url, "
              "old.source_app_name);\n    INSERT INTO clips_fts(rowid, text, ocr_text, url, "
              "source_app_name)\n    VALUES (new.id, new.text, new.ocr_text, new.url, "
              "new.source_app_name);\nEND");

    const std::string objects = schemaObjects(pool);
    for (const char* object : {"table clips", "table clips_fts", "table embeddings", "table groups",
                               "table sqlite_sequence", "trigger clips_fts_ad",
                               "trigger clips_fts_ai", "trigger clips_fts_au"}) {
        EXPECT_NE(objects.find(object), std::string::npos) << object << " in " << objects;
    }

    const auto pragmas = pool.write([](Connection& db) {
        return std::make_tuple(db.fetchValue<std::string>("PRAGMA journal_mode"),
                               db.fetchValue<std::int64_t>("PRAGMA foreign_keys"),
                               db.fetchValue<std::int64_t>("PRAGMA synchronous"));
    });
    EXPECT_EQ(std::get<0>(pragmas), "wal");
    EXPECT_EQ(std::get<1>(pragmas), 1);
    EXPECT_EQ(std::get<2>(pragmas), 1);  // NORMAL
}

TEST(AppDatabase, SecondOpenMigratesNothingAndKeepsData) {
    TempDir dir;
    std::string objectsBefore;
    {
        AppDatabase database(dir.path());
        test::insert(database, test::textClip("kept", test::at(0)));
        objectsBefore = schemaObjects(database.writer());
    }
    AppDatabase again(dir.path());
    EXPECT_EQ(Migrator::appliedIdentifiers(again.writer()),
              (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v7", "v8"}));
    EXPECT_EQ(schemaObjects(again.writer()), objectsBefore);
    auto clips = again.writer().read(
        [](Connection& db) { return AppDatabase::plainListing(db, {}, ClipSort::lastUsed, 10); });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].text, "kept");
}

// A backup tool or a sync client may hold the history's write lock as the
// application starts: with nothing left to migrate the history opens at once
// and reads, and only writes wait for the lock to go.
TEST(AppDatabase, OpensWhileAnotherProgramHoldsTheWriteLock) {
    TempDir dir;
    {
        AppDatabase database(dir.path());
        test::insert(database, test::textClip("kept", test::at(0)));
    }
    test::OtherProgram other(dir.path() / "quillark.sqlite");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    DatabasePool::Options quick;
    quick.busyTimeout = std::chrono::milliseconds(50);
    std::unique_ptr<AppDatabase> database;
    ASSERT_NO_THROW(database = std::make_unique<AppDatabase>(dir.path(), quick));
    const auto texts = [&] {
        return database->writer().read([](Connection& db) {
            return db.fetchAll("SELECT text FROM clips ORDER BY id",
                               [](const Row& row) { return row.get<std::string>(0); });
        });
    };
    EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
    EXPECT_THROW(test::insert(*database, test::textClip("waits", test::at(1))), DatabaseError);

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    test::insert(*database, test::textClip("stored", test::at(1)));
    EXPECT_EQ(texts(), (std::vector<std::string>{"kept", "stored"}));
}

TEST(AppDatabase, DatabaseWithOnlyV1GetsTheLaterMigrations) {
    TempDir dir;
    {
        DatabasePool pool((dir.path() / "quillark.sqlite").string());
        Migrator onlyV1;
        onlyV1.registerMigration("v1", &AppDatabase::migrateV1);
        onlyV1.migrate(pool);
        EXPECT_FALSE(sqlOf(pool, "clips_on_pinned_last_used"));
    }
    AppDatabase database(dir.path());
    EXPECT_EQ(Migrator::appliedIdentifiers(database.writer()),
              (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v7", "v8"}));
    EXPECT_TRUE(sqlOf(database.writer(), "clips_on_pinned_last_used"));
}

// The rows an older build wrote, in its own columns.
void insertWithoutHtml(DatabasePool& pool, const std::string& kind, const std::string& text,
                       const std::string& hash, std::optional<Blob> rtf) {
    pool.write([&](Connection& db) {
        db.execute(
            "INSERT INTO clips (created_at, last_used_at, kind, text, rtf_data, content_hash, "
            "byte_size) VALUES ('2026-01-02 03:04:05.000', '2026-01-02 03:04:05.000', ?, ?, ?, "
            "?, ?)",
            kind, text, rtf, hash, static_cast<std::int64_t>(text.size()));
    });
}

TEST(AppDatabase, ADatabaseOfTheSchemaBeforeHtmlOpensAndKeepsItsClips) {
    TempDir dir;
    {
        DatabasePool pool((dir.path() / "quillark.sqlite").string());
        Migrator before;
        before.registerMigration("v1", &AppDatabase::migrateV1);
        before.registerMigration("v2", &AppDatabase::migrateV2);
        before.migrate(pool);
        insertWithoutHtml(pool, "text", "plain words", std::string(64, 'a'), std::nullopt);
        insertWithoutHtml(pool, "rtf", "rich words", std::string(64, 'b'), Blob{'{', '}'});
    }
    AppDatabase database(dir.path());
    EXPECT_EQ(Migrator::appliedIdentifiers(database.writer()),
              (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v7", "v8"}));
    auto clips = database.writer().read(
        [](Connection& db) { return AppDatabase::plainListing(db, {}, ClipSort::lastUsed, 10); });
    ASSERT_EQ(clips.size(), 2u);
    for (const Clip& clip : clips) {
        EXPECT_EQ(clip.htmlData, std::nullopt) << *clip.text;
    }
    const auto rich = std::find_if(clips.begin(), clips.end(),
                                   [](const Clip& c) { return c.kind == ClipKind::rtf; });
    ASSERT_NE(rich, clips.end());
    EXPECT_EQ(rich->rtfData, (Blob{'{', '}'}));

    // Old rows are still found by their words; new rows keep their HTML.
    const auto found = database.writer().read([](Connection& db) {
        return db.fetchValue<std::int64_t>(
            "SELECT count(*) FROM clips_fts WHERE clips_fts MATCH 'rich'");
    });
    EXPECT_EQ(found, 1);
    Clip html = test::textClip("bold words", test::at(1));
    html.kind = ClipKind::rtf;
    html.htmlData = Blob{'<', 'b', '>'};
    const Clip stored = test::insert(database, html);
    const auto back = database.writer().read(
        [&](Connection& db) { return AppDatabase::fetchClips(db, {*stored.id}); });
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].htmlData, html.htmlData);
    EXPECT_EQ(back[0].text, "bold words");
}

TEST(AppDatabase, FailingFirstMigrationRollsBack) {
    TempDir dir;
    {
        DatabasePool pool((dir.path() / "quillark.sqlite").string());
        pool.write([](Connection& db) { db.execute("CREATE TABLE groups (x TEXT)"); });
    }
    EXPECT_THROW(AppDatabase database(dir.path()), DatabaseError);
    DatabasePool pool((dir.path() / "quillark.sqlite").string());
    EXPECT_TRUE(Migrator::appliedIdentifiers(pool).empty());
    EXPECT_FALSE(sqlOf(pool, "clips"));
    EXPECT_EQ(sqlOf(pool, "groups"), "CREATE TABLE groups (x TEXT)");
}

TEST(AppDatabase, FailingLaterMigrationKeepsTheEarlierOne) {
    TempDir dir;
    {
        DatabasePool pool((dir.path() / "quillark.sqlite").string());
        Migrator onlyV1;
        onlyV1.registerMigration("v1", &AppDatabase::migrateV1);
        onlyV1.migrate(pool);
        insertWithoutHtml(pool, "text", "survivor", std::string(64, 'c'), std::nullopt);
        pool.write([](Connection& db) {
            // Takes the name the second migration wants.
            db.execute("CREATE INDEX clips_on_pinned_last_used ON clips(kind)");
        });
    }
    EXPECT_THROW(AppDatabase database(dir.path()), DatabaseError);
    DatabasePool pool((dir.path() / "quillark.sqlite").string());
    EXPECT_EQ(Migrator::appliedIdentifiers(pool), std::vector<std::string>{"v1"});
    EXPECT_EQ(pool.read([](Connection& db) {
        return db.fetchValue<std::string>("SELECT text FROM clips");
    }),
              "survivor");
}

TEST(AppDatabase, FileThatIsNotADatabaseIsAnErrorAndStaysAsItWas) {
    TempDir dir;
    const auto file = dir.path() / "quillark.sqlite";
    const std::string junk(8192, 'x');
    std::ofstream(file, std::ios::binary) << junk;
    try {
        AppDatabase database(dir.path());
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_NOTADB) << error.what();
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST(AppDatabase, FolderThatCannotHoldTheFileIsAnError) {
    TempDir dir;
    EXPECT_THROW(AppDatabase database(dir.path() / "missing"), DatabaseError);
    const auto notAFolder = dir.path() / "plain-file";
    std::ofstream(notAFolder) << "x";
    EXPECT_THROW(AppDatabase database(notAFolder), DatabaseError);
}

TEST(AppDatabase, ReadOnlyFolderIsAnError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TempDir dir;
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(AppDatabase database(dir.path()), DatabaseError);
}

class DefaultDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        saveEnv("XDG_DATA_HOME", xdg_);
        saveEnv("HOME", home_);
    }
    void TearDown() override {
        restoreEnv("XDG_DATA_HOME", xdg_);
        restoreEnv("HOME", home_);
    }

    TempDir dir;

  private:
    static void saveEnv(const char* name, std::optional<std::string>& into) {
        if (const char* value = std::getenv(name)) {
            into = value;
        }
    }
    static void restoreEnv(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::optional<std::string> xdg_;
    std::optional<std::string> home_;
};

std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST_F(DefaultDirectory, UsesXdgDataHomeAndOnlyTheOwnerMayEnter) {
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    const auto folder = AppDatabase::defaultDirectory();
    EXPECT_EQ(folder, dir.path() / "data" / "Quillark");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(permissionsOf(folder), std::filesystem::perms::owner_all);

    // An existing folder is kept and closed to others.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::ofstream(folder / "keep") << "x";
    EXPECT_EQ(AppDatabase::defaultDirectory(), folder);
    EXPECT_EQ(permissionsOf(folder), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::exists(folder / "keep"));
}

TEST_F(DefaultDirectory, FallsBackToHomeForMissingOrRelativeXdgDataHome) {
    ::setenv("HOME", dir.path().c_str(), 1);
    const auto expected = dir.path() / ".local" / "share" / "Quillark";
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppDatabase::defaultDirectory(), expected);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(AppDatabase::defaultDirectory(), expected);
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(AppDatabase::defaultDirectory(), expected);
}

TEST_F(DefaultDirectory, FolderThatCannotBeCreatedThrows) {
    std::ofstream(dir.path() / "file") << "x";
    ::setenv("XDG_DATA_HOME", (dir.path() / "file").c_str(), 1);
    EXPECT_THROW(AppDatabase::defaultDirectory(), std::filesystem::filesystem_error);
    // A file standing where the folder belongs.
    std::filesystem::create_directories(dir.path() / "data");
    std::ofstream(dir.path() / "data" / "Quillark") << "x";
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    EXPECT_THROW(AppDatabase::defaultDirectory(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace quillark
