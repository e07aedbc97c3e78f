/*
 * Tests the migrator against a real SQLite file in a temporary folder: migrations register under
 * identifiers, migrate runs those not yet recorded in order, and appliedIdentifiers reads back
 * what was recorded. Each migration is expected to run in its own transaction, so a failing one
 * leaves no trace while earlier ones stay, foreign keys must be on again after a failure, and
 * dangling references fail a migration only when that migration adds them.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"
#include "db/Migrator.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

class MigratorTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = dir.file("test.sqlite");
    std::vector<std::string> ran;

    // Three migrations where v2's table b references a; with failV3 set, v3 creates c and then
    // fails on a second CREATE of a, so the rollback must remove c too.
    Migrator migrator(bool failV3 = false) {
        Migrator m;
        m.registerMigration("v1", [this](Connection& c) {
            ran.push_back("v1");
            c.execute("CREATE TABLE a (id INTEGER PRIMARY KEY)");
        });
        m.registerMigration("v2", [this](Connection& c) {
            ran.push_back("v2");
            c.execute("CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id))");
        });
        m.registerMigration("v3", [this, failV3](Connection& c) {
            ran.push_back("v3");
            c.execute("CREATE TABLE c (id INTEGER PRIMARY KEY)");
            if (failV3) {
                c.execute("CREATE TABLE a (id INTEGER PRIMARY KEY)");  // already there
            }
        });
        return m;
    }

    // Lists which of the test tables a, b and c exist, sorted by name, through a read connection.
    std::vector<std::string> tables(DatabasePool& pool) {
        return pool.read([](Connection& c) {
            return c.fetchAll(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('a', 'b', 'c')"
                " ORDER BY name",
                [](const Row& row) { return row.get<std::string>("name"); });
        });
    }
};

TEST_F(MigratorTest, AppliesEachMigrationOnceInOrder) {
    {
        DatabasePool pool(path);
        migrator().migrate(pool);
        EXPECT_EQ(Migrator::appliedIdentifiers(pool), (std::vector<std::string>{"v1", "v2", "v3"}));
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2", "v3"}));
    ran.clear();
    DatabasePool reopened(path);
    // A new migrator on the reopened file finds all three identifiers recorded and runs nothing.
    migrator().migrate(reopened);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(tables(reopened), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MigratorTest, RunsOnlyWhatIsNotRecorded) {
    DatabasePool pool(path);
    // A different migrator recording v1 first shows that skipping goes by identifier: the
    // fixture's v1 is never called.
    Migrator first;
    first.registerMigration(
        "v1", [](Connection& c) { c.execute("CREATE TABLE a (id INTEGER PRIMARY KEY)"); });
    first.migrate(pool);
    migrator().migrate(pool);
    EXPECT_EQ(ran, (std::vector<std::string>{"v2", "v3"}));
}

TEST_F(MigratorTest, AFailingMigrationRollsBackAndKeepsTheEarlierOnes) {
    DatabasePool pool(path);
    try {
        migrator(/*failV3=*/true).migrate(pool);
        FAIL() << "expected the migration to fail";
    } catch (const DatabaseError& e) {
        // The SQLite message for the duplicate CREATE reaches the caller inside a DatabaseError.
        EXPECT_NE(std::string(e.what()).find("table a already exists"), std::string::npos);
    }
    EXPECT_EQ(Migrator::appliedIdentifiers(pool), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(tables(pool), (std::vector<std::string>{"a", "b"}));  // no half of v3
    pool.write([](Connection& c) {
        EXPECT_EQ(c.fetchValue<int>("PRAGMA foreign_keys"), 1);  // restored after the failure
    });
    ran.clear();
    // With the cause gone, only the unrecorded v3 runs.
    migrator().migrate(pool);
    EXPECT_EQ(ran, (std::vector<std::string>{"v3"}));
}

TEST_F(MigratorTest, ChecksForeignKeysAtTheEndOfEachMigration) {
    DatabasePool pool(path);
    migrator().migrate(pool);
    Migrator more;
    // A dangling reference left at the end fails the migration...
    more.registerMigration(
        "dangling", [](Connection& c) { c.execute("INSERT INTO b (id, a_id) VALUES (1, 42)"); });
    try {
        // Row 1 of b points at row 42 of a, which does not exist.
        more.migrate(pool);
        FAIL() << "expected a foreign key error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // ...while one repaired before the end is fine.
    Migrator repaired;
    // b's row comes before a's, yet the check at the end finds the reference satisfied; id 1 is
    // free again because the failed migration's insert was rolled back.
    repaired.registerMigration("repaired", [](Connection& c) {
        c.execute("INSERT INTO b (id, a_id) VALUES (1, 42)");
        c.execute("INSERT INTO a (id) VALUES (42)");
    });
    repaired.migrate(pool);
    auto applied = Migrator::appliedIdentifiers(pool);
    EXPECT_EQ(applied.back(), "repaired");
    // The failed migration is not recorded.
    EXPECT_EQ(std::count(applied.begin(), applied.end(), "dangling"), 0);
}

// Dangling references another program left (its foreign keys off) are not a
// migration's fault: it fails only on those it adds itself.
TEST_F(MigratorTest, FailsOnlyOnDanglingReferencesItAdds) {
    DatabasePool pool(path);
    migrator().migrate(pool);
    {
        // A raw connection, with SQLite's default of foreign key enforcement off, writes a
        // dangling row the migrator never added.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "INSERT INTO b (id, a_id) VALUES (1, 42)", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    Migrator harmless;
    harmless.registerMigration(
        "harmless", [](Connection& c) { c.execute("CREATE TABLE d (id INTEGER PRIMARY KEY)"); });
    // The dangling row already there must not fail a migration that adds none.
    EXPECT_NO_THROW(harmless.migrate(pool));

    Migrator adding;
    adding.registerMigration(
        "adding", [](Connection& c) { c.execute("INSERT INTO b (id, a_id) VALUES (2, 43)"); });
    try {
        adding.migrate(pool);
        FAIL() << "expected a foreign key error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // The failed migration is not recorded, so harmless is still the last one.
    EXPECT_EQ(Migrator::appliedIdentifiers(pool).back(), "harmless");
}

}  // namespace
}  // namespace quillark
