// The access layer's cost over bare SQLite calls: inserting rows and mapping
// them back by column name, against the same work with one prepared statement.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "db/DatabasePool.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

// The hash column is UNIQUE, so every row inserted into one database needs a hash it has not seen
// before; both benchmarks use a running number for it.
constexpr const char* kSchema =
    "CREATE TABLE rows (id INTEGER PRIMARY KEY, created_at DATETIME NOT NULL, kind TEXT NOT "
    "NULL, text TEXT, data BLOB, hash TEXT NOT NULL UNIQUE, pinned BOOLEAN NOT NULL, count "
    "INTEGER NOT NULL);";
constexpr const char* kInsert =
    "INSERT INTO rows (created_at, kind, text, data, hash, pinned, count) VALUES (?, ?, ?, ?, ?, "
    "?, ?)";
constexpr const char* kSelect = "SELECT * FROM rows ORDER BY id";
// Rows per timed iteration, in both benchmarks; items processed are iterations times this, so 5
// iterations count as 5000 items.
constexpr int kRows = 1000;

// Fields follow the table's column order, which the bare fetch relies on when it reads columns by
// index 0 to 7 from SELECT *.
struct Record {
    std::int64_t id;
    TimePoint createdAt;
    std::string kind;
    std::optional<std::string> text;
    std::optional<Blob> data;
    std::string hash;
    bool pinned;
    std::int64_t count;
};

// Each benchmark run gets a fresh database file in a temporary folder. Each iteration inserts
// kRows rows inside one pool.write call, so both sides pay the same per-batch cost and differ only
// in how each row is bound and run.
void insertRows(benchmark::State& state, bool bare) {
    test::TempDir dir;
    DatabasePool pool(dir.file("bench.sqlite"));
    pool.write([](Connection& c) { c.executeScript(kSchema); });
    auto now = std::chrono::system_clock::now();
    // Never reset between iterations, so hashes keep climbing: the second iteration starts at
    // "1000". Restarting at 0 would collide with the UNIQUE hash.
    std::int64_t n = 0;
    for (auto _ : state) {
        pool.write([&](Connection& c) {
            if (bare) {
                sqlite3_stmt* s = nullptr;
                // Prepared once per iteration and reused for every row; sqlite3_reset after each
                // step lets it run again with the next bindings.
                sqlite3_prepare_v3(c.handle(), kInsert, -1, 0, &s, nullptr);
                for (int i = 0; i < kRows; ++i, ++n) {
                    // Formatted on every row, because the layer side is handed the same `now` as a
                    // time point on every row.
                    std::string date = formatDate(now);
                    std::string hash = std::to_string(n);
                    sqlite3_bind_text(s, 1, date.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(s, 2, "text", -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(s, 3, "some clip text", -1, SQLITE_TRANSIENT);
                    // The data column is bound as NULL, matching the empty optional<Blob> passed
                    // on the layer side.
                    sqlite3_bind_null(s, 4);
                    sqlite3_bind_text(s, 5, hash.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int64(s, 6, 0);
                    sqlite3_bind_int64(s, 7, 1);
                    sqlite3_step(s);
                    sqlite3_reset(s);
                }
                sqlite3_finalize(s);
            } else {
                for (int i = 0; i < kRows; ++i, ++n) {
                    c.execute(kInsert, now, "text", std::optional<std::string>("some clip text"),
                              std::optional<Blob>(), std::to_string(n), false, 1);
                }
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The table is filled once, untimed, before the loop; each iteration then reads all kRows rows
// back into Records.
void fetchRows(benchmark::State& state, bool bare) {
    test::TempDir dir;
    DatabasePool pool(dir.file("bench.sqlite"));
    pool.write([](Connection& c) {
        c.executeScript(kSchema);
        for (int i = 0; i < kRows; ++i) {
            c.execute(kInsert, std::chrono::system_clock::now(), "text", "some clip text",
                      std::nullopt, std::to_string(i), false, 1);
        }
    });
    for (auto _ : state) {
        auto records = pool.read([&](Connection& c) {
            std::vector<Record> out;
            if (bare) {
                sqlite3_stmt* s = nullptr;
                sqlite3_prepare_v3(c.handle(), kSelect, -1, 0, &s, nullptr);
                while (sqlite3_step(s) == SQLITE_ROW) {
                    // Only used for columns declared NOT NULL; the nullable text column is checked
                    // at 262 before being read.
                    auto text = [&](int i) {
                        return std::string(
                            reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
                    };
                    // Data is left empty without reading column 4, since every row was inserted
                    // with a NULL blob.
                    Record r{sqlite3_column_int64(s, 0),
                             *parseDate(text(1)),
                             text(2),
                             std::nullopt,
                             std::nullopt,
                             text(5),
                             sqlite3_column_int64(s, 6) != 0,
                             sqlite3_column_int64(s, 7)};
                    if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
                        r.text = text(3);
                    }
                    out.push_back(std::move(r));
                }
                sqlite3_finalize(s);
            } else {
                // The layer maps each field by column name instead of by position.
                out = c.fetchAll(kSelect, [](const Row& row) {
                    return Record{row.get<std::int64_t>("id"),
                                  row.get<TimePoint>("created_at"),
                                  row.get<std::string>("kind"),
                                  row.get<std::optional<std::string>>("text"),
                                  row.get<std::optional<Blob>>("data"),
                                  row.get<std::string>("hash"),
                                  row.get<bool>("pinned"),
                                  row.get<std::int64_t>("count")};
                });
            }
            return out;
        });
        // Keeps the fetched vector from being optimised away, so the mapping work is really done.
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertBare(benchmark::State& state) {
    insertRows(state, true);
}
void BM_InsertLayer(benchmark::State& state) {
    insertRows(state, false);
}
void BM_FetchBare(benchmark::State& state) {
    fetchRows(state, true);
}
void BM_FetchLayer(benchmark::State& state) {
    fetchRows(state, false);
}
// Each registration reports time per iteration, that is per kRows rows, in milliseconds.
BENCHMARK(BM_InsertBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchLayer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
