/*
 * Tests database observations: observe runs a read on the pool's reader, hands its result to a
 * callback through the given executor, and runs the read again after commits that touch what it
 * read, until the returned handle is cancelled, replaced or destroyed. The fixture uses a pool
 * with a single reader so reads run one at a time in queue order, and delivers on a manually run
 * executor so the test thread decides when values arrive. The tests cover first and later values,
 * changes made by triggers and in FTS5 tables, commits from another thread, folding of commits
 * made during a run, cancellation from either side, and a failing read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"
#include "fakes/ManualExecutor.h"
#include "platform/SerialExecutor.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

class ObservationTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::ManualExecutor main;  // outlives the pool, which may still post to it
    // One reader runs observation reads one at a time in the order they were queued, which
    // makes settle() an exact barrier.
    DatabasePool pool{dir.file("test.sqlite"), DatabasePool::Options{.maxReaders = 1}};
    // Filled on main's thread; runs is atomic because reads run on the pool's reader thread.
    std::vector<std::int64_t> values;
    std::vector<std::string> errors;
    std::atomic<int> runs{0};

    // Creates plain tables, a trigger writing to log on each insert into audited, and an FTS5
    // table over docs filled by a trigger, so tests can change what a read sees only through
    // triggers or a virtual table.
    void SetUp() override {
        pool.write([](Connection& c) {
            c.executeScript(R"(
                CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);
                CREATE TABLE other (id INTEGER PRIMARY KEY);
                CREATE TABLE log (id INTEGER PRIMARY KEY, what TEXT);
                CREATE TABLE audited (id INTEGER PRIMARY KEY);
                CREATE TRIGGER audited_ai AFTER INSERT ON audited BEGIN
                    INSERT INTO log (what) VALUES ('insert');
                END;
                CREATE TABLE docs (id INTEGER PRIMARY KEY, body TEXT);
                CREATE VIRTUAL TABLE docs_fts USING fts5(body, content='docs', content_rowid='id');
                CREATE TRIGGER docs_ai AFTER INSERT ON docs BEGIN
                    INSERT INTO docs_fts (rowid, body) VALUES (new.id, new.body);
                END;
            )");
        });
    }

    // Observes a count, recording values and errors on `main`.
    Observation observeCount(std::string sql) {
        return pool.observe(
            [this, sql](Connection& c) {
                ++runs;
                // An empty result becomes -1, so a missing value shows up in comparisons.
                return c.fetchValue<std::int64_t>(sql).value_or(-1);
            },
            main, [this](std::int64_t n) { values.push_back(n); },
            [this](std::exception_ptr e) { errors.push_back(describeError(e)); });
    }

    // Runs main's jobs until `done` holds (or a generous deadline passes).
    template <typename Done>
    bool runUntil(Done done) {
        // The deadline turns a stuck wait into a failure instead of a hang; each pass runs main's
        // jobs with a 100ms bound, then checks again.
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            main.runUntilIdle(100ms);
        }
        return true;
    }

    // Returns once every read queued so far has run and its value has been handed to `main`:
    // a fresh observation's first value comes after them.
    void settle() {
        bool arrived = false;
        // The probe is queued behind every earlier read on the single reader, so its first value
        // arrives only after theirs; it is cancelled when probe goes out of scope.
        auto probe =
            pool.observe([](Connection& c) { return c.fetchValue<std::int64_t>("SELECT 1"); }, main,
                         [&](std::optional<std::int64_t>) { arrived = true; },
                         [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
        // ASSERT_TRUE inside a void helper returns only from the helper; the calling test carries
        // on.
        ASSERT_TRUE(runUntil([&] { return arrived; }));
    }

    void insert(const char* table) {
        pool.write([table](Connection& c) {
            // DEFAULT VALUES lets every test table take a row with no columns given.
            c.execute(std::string("INSERT INTO ") + table + " DEFAULT VALUES");
        });
    }
};

TEST_F(ObservationTest, DeliversAFirstValueThenOneAfterEachRelevantCommit) {
    auto observation = observeCount("SELECT COUNT(*) FROM items");
    ASSERT_TRUE(runUntil([&] { return values.size() == 1; }));
    EXPECT_EQ(values[0], 0);

    // The read used only items, so only that insert causes a second run and runs ends at 2.
    insert("other");  // a table the read never touched: no run
    insert("items");
    ASSERT_TRUE(runUntil([&] { return values.size() == 2; }));
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ObservationTest, TriggerEffectsCountAlsoOnVirtualTables) {
    auto logged = observeCount("SELECT COUNT(*) FROM log");
    std::vector<std::int64_t> matches;
    auto searched = pool.observe(
        [](Connection& c) {
            return c
                .fetchValue<std::int64_t>("SELECT COUNT(*) FROM docs_fts WHERE docs_fts MATCH ?",
                                          "hello")
                .value_or(-1);
        },
        main, [&](std::int64_t n) { matches.push_back(n); },
        [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
    ASSERT_TRUE(runUntil([&] { return values.size() == 1 && matches.size() == 1; }));

    // Neither insert writes the observed tables itself; the triggers do, and both observations
    // must still run again.
    insert("audited");
    pool.write(
        [](Connection& c) { c.execute("INSERT INTO docs (body) VALUES (?)", "hello world"); });
    ASSERT_TRUE(runUntil([&] { return values.size() == 2 && matches.size() == 2; }));
    EXPECT_EQ(values.back(), 1);
    EXPECT_EQ(matches.back(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ObservationTest, SeesEveryCommitFromAnotherThreadInOrder) {
    auto observation = observeCount("SELECT COUNT(*) FROM items");
    constexpr int kCommits = 60;
    std::thread writer([&] {
        for (int i = 0; i < kCommits; ++i) {
            // Sixty separate commits; the observation may skip values in between, but what it
            // delivers must rise and end at 60.
            insert("items");
        }
    });
    bool reached = runUntil([&] { return !values.empty() && values.back() == kCommits; });
    writer.join();
    ASSERT_TRUE(reached) << "last value " << (values.empty() ? -1 : values.back());
    // Nothing older is on its way once the last commit was seen.
    settle();
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), kCommits);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ObservationTest, CommitsDuringARunFoldIntoOneMoreRun) {
    std::promise<void> started;
    std::promise<void> proceed;
    auto proceedFuture = proceed.get_future().share();
    bool first = true;
    auto observation = pool.observe(
        [&](Connection& c) {
            auto n = c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items").value_or(-1);
            // Only the first run stops, after reading 0 and before returning, until the ten
            // inserts are done.
            if (std::exchange(first, false)) {
                started.set_value();
                proceedFuture.wait();
            }
            ++runs;
            return n;
        },
        main, [&](std::int64_t n) { values.push_back(n); },
        [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
    started.get_future().wait();
    // Ten commits while the first run is held must fold into one more run, not ten: values 0 then
    // 10, and two runs.
    for (int i = 0; i < 10; ++i) {
        insert("items");
    }
    proceed.set_value();
    ASSERT_TRUE(runUntil([&] { return values.size() == 2; }));
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 10}));
    settle();
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(ObservationTest, NothingIsDeliveredAfterTheHandleIsGone) {
    auto observation = observeCount("SELECT COUNT(*) FROM items");
    ASSERT_TRUE(runUntil([&] { return values.size() == 1; }));
    insert("items");
    // Wait until the new value sits in the executor's queue, then cancel.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // Spins until the second value has been posted to main but not yet run, so the cancel meets a
    // value already queued.
    while (main.pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(main.pending(), 1u);
    // Replacing the handle with an empty one cancels the observation; the queued value must then
    // be dropped when main runs it.
    observation = Observation();
    main.runAll();
    // A later commit must not start a new delivery either.
    insert("items");
    settle();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0}));
}

TEST_F(ObservationTest, NothingIsDeliveredOnAnotherThreadOnceCancelReturns) {
    SerialExecutor delivery;  // declared before its pool, which may still post to it
    DatabasePool shared(dir.file("shared.sqlite"));
    shared.write([](Connection& c) { c.execute("CREATE TABLE items (id INTEGER PRIMARY KEY)"); });

    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0;
    int delivered = 0;
    std::atomic<bool> cancelReturned{false};
    std::atomic<int> late{0};
    auto observation = shared.observe(
        [&](Connection& c) {
            auto n = c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items").value_or(-1);
            std::lock_guard lock(mutex);
            ++reads;
            changed.notify_all();
            return n;
        },
        delivery,
        [&](std::int64_t) {
            // A value delivered after cancel returned counts as late, and so does any error.
            if (cancelReturned) {
                ++late;
            }
            std::lock_guard lock(mutex);
            ++delivered;
            changed.notify_all();
        },
        [&](std::exception_ptr) { ++late; });
    auto waitFor = [&](auto done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, done);
    };
    // Waits for the first value before letting more pile up.
    EXPECT_TRUE(waitFor([&] { return delivered == 1; }));

    // Hold the delivery thread so that values pile up in its queue.
    std::promise<void> open;
    // The gate job blocks the delivery thread until open is set, so later values queue behind it.
    delivery.post([gate = open.get_future().share()] { gate.wait(); });
    const int before = [&] {
        std::lock_guard lock(mutex);
        return reads;
    }();
    std::atomic<bool> stop{false};
    // Commits without pause so one read keeps following another.
    std::thread writer([&] {
        while (!stop) {
            shared.write([](Connection& c) { c.execute("INSERT INTO items DEFAULT VALUES"); });
        }
    });
    // A run starts only once the one before it has posted its value, so after
    // two more reads at least one value waits behind the held thread.
    EXPECT_TRUE(waitFor([&] { return reads >= before + 2; }));
    // cancel must stop values already waiting in the delivery queue, not only future runs.
    observation.cancel();
    cancelReturned = true;
    stop = true;
    writer.join();
    open.set_value();
    // Relies on the serial executor running jobs in order: once this empty job finishes, every
    // value queued earlier has been handled.
    delivery.submit([] {}).get();
    EXPECT_EQ(late.load(), 0);
    // Only the first value, delivered before the gate, got through.
    EXPECT_EQ(delivered, 1);
}

TEST_F(ObservationTest, CancellingFromInsideADeliveryStopsTheRest) {
    // Declared first so the delivery callback can capture it and cancel the observation it belongs
    // to.
    Observation observation;
    observation = pool.observe(
        [](Connection& c) { return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items"); },
        main,
        [&](std::optional<std::int64_t> n) {
            values.push_back(n.value_or(-1));
            // Cancelling from inside its own delivery must stop the observation at once.
            observation.cancel();
        },
        [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
    ASSERT_TRUE(runUntil([&] { return values.size() == 1; }));
    EXPECT_FALSE(observation.active());
    insert("items");
    settle();
    EXPECT_EQ(values.size(), 1u);
}

TEST_F(ObservationTest, AFailingReadReportsOnceAndEnds) {
    auto observation = pool.observe(
        [this](Connection& c) -> std::int64_t {
            auto n = c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM items").value_or(0);
            if (n > 0) {
                throw DatabaseError(1, "broken read");
            }
            return n;
        },
        main, [&](std::int64_t n) { values.push_back(n); },
        [&](std::exception_ptr e) { errors.push_back(describeError(e)); });
    ASSERT_TRUE(runUntil([&] { return values.size() == 1; }));
    insert("items");
    ASSERT_TRUE(runUntil([&] { return errors.size() == 1; }));
    // describeError yields the DatabaseError's message.
    EXPECT_EQ(errors[0], "broken read");
    insert("items");
    // After the error the observation has ended: a later commit brings no further value or error.
    settle();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(values.size(), 1u);
}

}  // namespace
}  // namespace quillark
