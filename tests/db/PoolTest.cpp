#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"
#include "fakes/ManualExecutor.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// Runs the executor's jobs until `done` holds (or a generous deadline passes).
bool runUntil(test::ManualExecutor& executor, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        executor.runUntilIdle(100ms);
    }
    return true;
}

class PoolTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::ManualExecutor main;  // outlives the pool, which may still post to it
    DatabasePool pool{dir.file("test.sqlite")};

    void SetUp() override {
        pool.write([](Connection& c) {
            c.executeScript(
                "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);");
        });
    }

    std::int64_t count() {
        return pool.read([](Connection& c) {
            return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items").value_or(-1);
        });
    }
};

TEST_F(PoolTest, OpensInWalModeWithForeignKeysAndQueryOnlyReaders) {
    pool.write([](Connection& c) {
        EXPECT_EQ(c.fetchValue<std::string>("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(c.fetchValue<int>("PRAGMA synchronous"), 1);  // NORMAL
        EXPECT_EQ(c.fetchValue<int>("PRAGMA foreign_keys"), 1);
    });
    pool.read([](Connection& c) {
        EXPECT_EQ(c.fetchValue<int>("PRAGMA foreign_keys"), 1);
        try {
            c.execute("INSERT INTO items (name) VALUES ('x')");
            FAIL() << "a reader wrote";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_READONLY);
        }
    });
}

TEST_F(PoolTest, WriteCommitsAndReturnsItsValue) {
    auto id = pool.write([](Connection& c) {
        c.execute("INSERT INTO items (name) VALUES (?)", "a");
        return c.lastInsertRowId();
    });
    EXPECT_EQ(id, 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(PoolTest, AnExceptionRollsBackTheWholeTransaction) {
    EXPECT_THROW(pool.write([](Connection& c) {
        c.execute("INSERT INTO items (name) VALUES (?)", "a");
        c.execute("INSERT INTO items (name) VALUES (?)", "b");
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 0);

    pool.write([](Connection& c) { c.execute("INSERT INTO items (name) VALUES ('a')"); });
    try {
        pool.write([](Connection& c) {
            c.execute("INSERT INTO items (name) VALUES ('b')");
            c.execute("INSERT INTO items (name) VALUES ('a')");  // duplicate
        });
        FAIL() << "expected a uniqueness error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    EXPECT_EQ(count(), 1);  // 'b' went with the failed transaction
    // The writer is usable again.
    pool.write([](Connection& c) { c.execute("INSERT INTO items (name) VALUES ('c')"); });
    EXPECT_EQ(count(), 2);
}

TEST_F(PoolTest, AWriteInsideAWriteThrowsInsteadOfDeadlocking) {
    EXPECT_THROW(pool.write([this](Connection&) { pool.write([](Connection&) {}); }),
                 DatabaseError);
}

TEST_F(PoolTest, ReadersRunTogetherBesideAnOpenWriteAndSeeOnlyCommittedData) {
    std::promise<void> inserted;
    std::promise<void> release;
    auto writer = std::async(std::launch::async, [&] {
        pool.write([&](Connection& c) {
            c.execute("INSERT INTO items (name) VALUES ('a')");
            inserted.set_value();
            release.get_future().wait();
        });
    });
    inserted.get_future().wait();

    // Two reads at the same time while the write transaction is open: each
    // waits for the other inside its read, which only works if they run together.
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    auto readTogether = [&] {
        return pool.read([&](Connection& c) {
            std::unique_lock lock(mutex);
            ++inside;
            cv.notify_all();
            bool together = cv.wait_for(lock, 10s, [&] { return inside == 2; });
            lock.unlock();
            EXPECT_TRUE(together);
            return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items").value_or(-1);
        });
    };
    auto other = std::async(std::launch::async, readTogether);
    EXPECT_EQ(readTogether(), 0);
    EXPECT_EQ(other.get(), 0);

    release.set_value();
    writer.get();
    EXPECT_EQ(count(), 1);
}

TEST_F(PoolTest, AReadKeepsItsSnapshotWhileOthersCommit) {
    auto counts = pool.read([&](Connection& c) {
        auto before = c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items");
        std::thread([&] {
            pool.write([](Connection& w) { w.execute("INSERT INTO items (name) VALUES ('a')"); });
        }).join();
        auto after = c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items");
        return std::make_pair(before, after);
    });
    EXPECT_EQ(counts.first, 0);
    EXPECT_EQ(counts.second, 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(PoolTest, AsyncCallsPostTheirResultsToTheExecutor) {
    std::vector<std::string> events;
    auto onError = [&](std::exception_ptr e) { events.push_back("error: " + describeError(e)); };
    pool.asyncWrite(
        [](Connection& c) {
            c.execute("INSERT INTO items (name) VALUES ('a')");
            return c.lastInsertRowId();
        },
        main, [&](std::int64_t id) { events.push_back("inserted " + std::to_string(id)); },
        onError);
    pool.asyncWrite([](Connection& c) { c.execute("INSERT INTO items (name) VALUES ('a')"); }, main,
                    [&] { events.push_back("inserted again"); }, onError);
    pool.asyncWrite([](Connection&) {}, main, [&] { events.push_back("done"); }, onError);
    while (events.size() < 3 && main.runUntilIdle(10s) > 0) {
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "inserted 1");
    EXPECT_EQ(events[1], "error: UNIQUE constraint failed: items.name");
    EXPECT_EQ(events[2], "done");

    std::optional<std::int64_t> read;
    pool.asyncRead(
        [](Connection& c) { return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"); },
        main, [&](std::optional<std::int64_t> n) { read = n; }, onError);
    main.runUntilIdle(10s);
    EXPECT_EQ(read, 1);
}

// The file deleted under a running pool and a new one made at its path: the
// pool opens that one, every observation shows it at once, and the old
// file's connections, closed as they come free, never delete the new one's
// log or shared memory by their common names, which would lose its commits.
TEST_F(PoolTest, ReopenTakesTheNewFileAndLetsGoOfTheOldOne) {
    namespace fs = std::filesystem;
    pool.write([](Connection& c) { c.execute("INSERT INTO items (name) VALUES ('old')"); });
    std::vector<std::int64_t> counts;
    auto observation = pool.observe(
        [](Connection& c) { return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"); },
        main, [&](std::optional<std::int64_t> n) { counts.push_back(n.value_or(-1)); },
        [](std::exception_ptr) { ADD_FAILURE() << "the observation failed"; });
    ASSERT_TRUE(runUntil(main, [&] { return counts.size() == 1; }));

    std::promise<void> inRead;
    std::promise<void> finish;
    std::thread oldReader([&] {
        pool.read([&](Connection& c) {
            EXPECT_EQ(c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"), 1);
            inRead.set_value();
            finish.get_future().wait();
        });
    });
    inRead.get_future().wait();

    const std::string path = dir.file("test.sqlite");
    pool.replaceFile(nullptr, [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(path + suffix);
        }
        DatabasePool made(path);
        made.write([](Connection& c) {
            c.executeScript("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL);");
        });
    });
    ASSERT_TRUE(runUntil(main, [&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.back(), 0);
    pool.write([](Connection& c) { c.execute("INSERT INTO items (name) VALUES ('new')"); });
    finish.set_value();
    oldReader.join();

    const auto names = [](Connection& c) {
        return c.fetchValue<std::string>("SELECT group_concat(name) FROM items");
    };
    EXPECT_EQ(pool.read(names), "new");
    // What another connection finds by the path, as a restart would.
    DatabasePool other(path);
    EXPECT_EQ(other.read(names), "new");
}

// A second reader taken inside a read never waits: with every reader busy the
// work is refused at once instead of deadlocking on the reader it runs in.
TEST(PoolSpareReader, TryReadRunsOnAFreeReaderAndRefusesWhenNoneIsLeft) {
    test::TempDir dir;
    DatabasePool pool{dir.file("test.sqlite"), DatabasePool::Options{.maxReaders = 2}};
    pool.write([](Connection& c) { c.executeScript("CREATE TABLE items (id INTEGER);"); });
    int ran = 0;
    const auto [second, third] = pool.read([&](Connection& first) {
        const bool second = pool.tryRead([&](Connection& other) {
            EXPECT_NE(&other, &first);
            ++ran;
            // Both readers are taken now.
            const bool third = pool.tryRead([&](Connection&) { ++ran; });
            EXPECT_FALSE(third);
        });
        const bool third = pool.tryRead([&](Connection&) { ++ran; });
        return std::pair(second, third);
    });
    EXPECT_TRUE(second);
    EXPECT_TRUE(third);  // the second reader was given back
    EXPECT_EQ(ran, 2);
}

// A second reader asked for while the path names no database (the file or
// its folder moved away, and no fresh one in its place yet) is refused as
// when every reader is busy, so the search asking for it goes on with the
// reader it has instead of failing; once the file is back, one is given.
TEST(PoolSpareReader, TryReadRefusesWhileThePathNamesNoDatabase) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        fs::path away;  // moved to its place beside the folder, and back
    };
    const std::vector<Case> cases{{"the file moved away", "data/test.sqlite"},
                                  {"its folder moved away", "data"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directory(dir.path() / "data");
        DatabasePool pool{dir.file("data/test.sqlite"), DatabasePool::Options{.maxReaders = 2}};
        pool.write([](Connection& db) { db.executeScript("CREATE TABLE items (id INTEGER);"); });
        pool.read(
            [](Connection& db) { db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"); });
        const fs::path from = dir.path() / c.away;
        const fs::path aside = dir.path() / "aside";
        fs::rename(from, aside);
        int ran = 0;
        pool.read([&](Connection& db) {
            // The reader open before goes on reading the file wherever it is.
            EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"), 0);
            for (int i = 0; i < 3; ++i) {
                bool answered = true;
                EXPECT_NO_THROW(answered = pool.tryRead([&](Connection&) { ++ran; }));
                EXPECT_FALSE(answered);
            }
            fs::rename(aside, from);
            // None of the refused tries kept a place among the readers.
            EXPECT_TRUE(pool.tryRead([&](Connection&) { ++ran; }));
        });
        EXPECT_EQ(ran, 1);
    }
}

TEST(PoolErrors, AFileThatIsNotADatabaseGivesAClearError) {
    test::TempDir dir;
    std::ofstream(dir.file("junk.sqlite")) << std::string(4096, 'x');
    try {
        DatabasePool pool(dir.file("junk.sqlite"));
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_NOTADB);
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("junk.sqlite"), std::string::npos);
    }
}

TEST(PoolErrors, AFolderThatCannotBeWrittenGivesAClearError) {
    test::TempDir dir;
    std::ofstream(dir.file("plain-file")) << "not a folder";
    std::vector<std::string> paths = {dir.file("missing/test.sqlite"),
                                      dir.file("plain-file/test.sqlite")};
    if (geteuid() != 0) {  // root writes anywhere
        std::filesystem::create_directory(dir.path() / "locked");
        std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
        paths.push_back(dir.file("locked/test.sqlite"));
    }
    for (const auto& path : paths) {
        try {
            DatabasePool pool(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_CANTOPEN) << path;
            EXPECT_NE(std::string(e.what()).find("Cannot open the database at " + path),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace quillark
