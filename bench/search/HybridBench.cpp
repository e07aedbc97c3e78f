// A whole hybrid search (keyword + vector, 200 results, query vector given)
// over a database of 100k clips (and 1M with QUILLARK_BENCH_LARGE=1), beside
// its two floors in the same run: the bare bm25 top-k over the full-text table
// alone (ids and ranks only), and a bare sgemv plus top-k over the same matrix.
// The two halves of a search run side by side, so the search's goal is the
// slower of the two floors. This machine's speed drifts between runs: compare
// within one run, best with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "BenchCorpus.h"
#include "BenchWords.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"
#include "store/AppDatabase.h"

namespace quillark::bench {
namespace {

// 20 pinned clips among 100k: the narrowest filter the panel offers.
constexpr int kPinnedEvery = 5000;
const Date kNow = Date{} + std::chrono::seconds(1'800'000'000);

// As the application has them: one set for every search.
SearchWorkers& searchWorkers() {
    static SearchWorkers workers;
    return workers;
}

Corpus& corpusOf(int clips) {
    static std::map<int, std::unique_ptr<Corpus>> corpora;
    auto& corpus = corpora[clips];
    if (!corpus) {
        corpus = buildCorpus(clips, kNow, kPinnedEvery);
    }
    return *corpus;
}

// Two-word queries: /0 common words (either of them in 5% of 100k clips),
// /1 rarer ones (0.25%).
std::string queryText(std::int64_t which) {
    return which == 0 ? bench::word(60) + " " + bench::word(400)
                      : bench::word(1000) + " " + bench::word(4000);
}

void hybridSearch(benchmark::State& state, const ClipFilter& filter) {
    Corpus& corpus = corpusOf(static_cast<int>(state.range(0)));
    const std::optional<std::vector<float>> vector = corpus.query;
    const std::string query = queryText(state.range(1));
    std::size_t found = 0;
    for (auto _ : state) {
        auto clips = corpus.database->writer().read([&](Connection& db) {
            return SearchService::search(db, query, filter, ClipSort::lastUsed, 200, kNow, vector,
                                         corpus.index.get(), &corpus.database->writer(),
                                         &searchWorkers());
        });
        found = clips.size();
        benchmark::DoNotOptimize(clips);
    }
    state.counters["results"] = static_cast<double>(found);
}

void BM_HybridSearch(benchmark::State& state) {
    hybridSearch(state, {});
}

// With a filter every clip passes: the allowed identifiers are read and
// looked up too.
void BM_HybridSearchFiltered(benchmark::State& state) {
    ClipFilter filter;
    filter.kinds = {ClipKind::text};
    hybridSearch(state, filter);
}

// A filter that allows few clips (the pinned ones).
void BM_HybridSearchPinned(benchmark::State& state) {
    ClipFilter filter;
    filter.pinnedOnly = true;
    hybridSearch(state, filter);
}

// Floor of the keyword half: the bm25 top-k from the full-text table alone.
void BM_KeywordFloor(benchmark::State& state) {
    Corpus& corpus = corpusOf(static_cast<int>(state.range(0)));
    const auto expression = *AppDatabase::ftsQuery(queryText(state.range(1)), false);
    for (auto _ : state) {
        auto keyword = corpus.database->writer().read([&](Connection& db) {
            return db.fetchAll(
                "SELECT rowid, bm25(clips_fts) AS rank FROM clips_fts WHERE clips_fts MATCH ? "
                "ORDER BY rank LIMIT 200",
                [](const Row& row) {
                    return std::pair(row.get<std::int64_t>(0), row.get<double>(1));
                },
                expression);
        });
        benchmark::DoNotOptimize(keyword);
    }
}

// Floor of the vector half: one sgemv over the whole matrix on every core
// (the search leaves two of them to its readers), then the best k.
void BM_VectorFloor(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Corpus& corpus = corpusOf(rows);
    const int searchThreads = openblas_get_num_threads();
    openblas_set_num_threads(static_cast<int>(std::thread::hardware_concurrency()));
    const float* matrix = corpus.index->lock().storage().matrix.data();
    std::vector<float> similarities(rows);
    using Entry = std::pair<float, int>;
    for (auto _ : state) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, rows, Corpus::width, 1.0f, matrix, Corpus::width,
                    corpus.query.data(), 1, 0.0f, similarities.data(), 1);
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> best;
        for (int r = 0; r < rows; ++r) {
            if (best.size() < 200) {
                best.push({similarities[r], r});
            } else if (similarities[r] > best.top().first) {
                best.pop();
                best.push({similarities[r], r});
            }
        }
        benchmark::DoNotOptimize(best);
    }
    openblas_set_num_threads(searchThreads);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"clips", "query"});
    std::vector<std::int64_t> clips{100000};
    if (const char* large = std::getenv("QUILLARK_BENCH_LARGE"); large && *large == '1') {
        clips.push_back(1000000);
    }
    b->ArgsProduct({clips, {0, 1}});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_HybridSearch)->Apply(sizes);
BENCHMARK(BM_HybridSearchFiltered)->Apply(sizes);
BENCHMARK(BM_HybridSearchPinned)->Apply(sizes);
BENCHMARK(BM_KeywordFloor)->Apply(sizes);
BENCHMARK(BM_VectorFloor)->Apply(sizes);

}  // namespace
}  // namespace quillark::bench
