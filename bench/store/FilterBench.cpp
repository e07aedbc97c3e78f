// A keyword filter over a large history (BenchHistory): a word in 37% of the
// clips, ranked as the application ranks it (the best 200 by bm25, the two
// halves of the table at once), beside its parts, to show what bounds it:
// only finding the matches, ranking them on one reader; and a rare word.
//   build/bench/store/filter_bench [--benchmark_filter=/1000000]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "search/KeywordMatches.h"
#include "search/SearchWorkers.h"
#include "store/AppDatabase.h"
#include "store/BenchHistory.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using bench::BenchHistory;

constexpr std::int64_t kLimit = 200;  // the panel's

// One copy of the history per size, open for the whole program.
AppDatabase& history(int clips) {
    static test::TempDir root;
    static std::map<int, std::unique_ptr<AppDatabase>> open;
    auto& database = open[clips];
    if (!database) {
        const auto folder = root.path() / std::to_string(clips);
        BenchHistory::copyTo(clips, folder);
        database = std::make_unique<AppDatabase>(folder);
    }
    return *database;
}

std::string expression(const char* word) {
    return *AppDatabase::ftsQuery(word, true);
}

void BM_FilterRanked(benchmark::State& state, const char* word) {
    AppDatabase& database = history(static_cast<int>(state.range(0)));
    SearchWorkers workers;
    const std::string match = expression(word);
    std::size_t found = 0;
    for (auto _ : state) {
        found = database.writer().read([&](Connection& db) {
            return KeywordMatches::best(db, match, {}, kLimit, &database.writer(), &workers).size();
        });
    }
    state.counters["results"] = static_cast<double>(found);
}

void BM_FilterRankedOnOneReader(benchmark::State& state) {
    AppDatabase& database = history(static_cast<int>(state.range(0)));
    const std::string match = expression(BenchHistory::commonWord);
    for (auto _ : state) {
        database.writer().read(
            [&](Connection& db) { return KeywordMatches::best(db, match, {}, kLimit).size(); });
    }
}

// Every match found, none scored: the floor under any ranking of them.
void BM_FilterMatchesOnly(benchmark::State& state) {
    AppDatabase& database = history(static_cast<int>(state.range(0)));
    const std::string match = expression(BenchHistory::commonWord);
    std::int64_t matches = 0;
    for (auto _ : state) {
        matches = database.writer().read([&](Connection& db) {
            return db
                .fetchValue<std::int64_t>("SELECT count(*) FROM clips_fts WHERE clips_fts MATCH ?",
                                          match)
                .value_or(0);
        });
    }
    state.counters["matches"] = static_cast<double>(matches);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);
}

BENCHMARK_CAPTURE(BM_FilterRanked, common_word, BenchHistory::commonWord)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FilterRanked, rare_word, BenchHistory::rareWord)->Apply(sizes);
BENCHMARK(BM_FilterRankedOnOneReader)->Apply(sizes);
BENCHMARK(BM_FilterMatchesOnly)->Apply(sizes);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
