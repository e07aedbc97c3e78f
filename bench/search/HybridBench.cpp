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
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "BenchVectors.h"
#include "BenchWords.h"
#include "platform/Sha256.h"
#include "platform/linux/CblasVectorMath.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"
#include "store/AppDatabase.h"

namespace quillark::bench {
namespace {

constexpr int kWidth = 512;
constexpr int kVocabulary = 20000;
constexpr int kWordsPerClip = 14;
// 20 pinned clips among 100k: the narrowest filter the panel offers.
constexpr int kPinnedEvery = 5000;
const Date kNow = Date{} + std::chrono::seconds(1'800'000'000);

struct Corpus {
    std::filesystem::path folder;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<VectorIndex> index;
    std::vector<float> query;
    SearchWorkers workers;

    ~Corpus() {
        index.reset();
        database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::unique_ptr<Corpus> buildCorpus(int clips) {
    auto corpus = std::make_unique<Corpus>();
    std::string pattern = (std::filesystem::temp_directory_path() / "quillark-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    corpus->folder = pattern;
    corpus->database = std::make_unique<AppDatabase>(corpus->folder);
    bench::WordSource words(42, kVocabulary);
    for (int start = 0; start < clips; start += 50000) {
        corpus->database->writer().write([&](Connection& db) {
            for (int i = start; i < std::min(clips, start + 50000); ++i) {
                Clip clip;
                std::string text;
                for (int w = 0; w < kWordsPerClip; ++w) {
                    if (w > 0)
                        text += ' ';
                    text += bench::word(words.next());
                }
                clip.createdAt = kNow - std::chrono::minutes(clips - i);
                clip.lastUsedAt = clip.createdAt;
                clip.text = text;
                clip.byteSize = static_cast<std::int64_t>(text.size());
                clip.contentHash = Sha256::hexDigestOf(std::to_string(i) + text);
                clip.pinned = i % kPinnedEvery == 0;
                AppDatabase::insertClip(db, std::move(clip));
            }
        });
    }
    corpus->index = std::make_shared<VectorIndex>(std::make_shared<CblasVectorMath>(), kWidth);
    VectorSource vectors(11);
    auto locked = corpus->index->lock();
    for (int start = 0; start < clips; start += 10000) {
        // Clip ids are 1..clips in insertion order.
        auto entries = vectors.entries(start + 1, std::min(clips, start + 10000) + 1, kWidth);
        locked.upsert(entries);
    }
    corpus->query = VectorSource(3).unitVector(kWidth);
    return corpus;
}

Corpus& corpusOf(int clips) {
    static std::map<int, std::unique_ptr<Corpus>> corpora;
    auto& corpus = corpora[clips];
    if (!corpus) {
        corpus = buildCorpus(clips);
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
                                         &corpus.workers);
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
        cblas_sgemv(CblasRowMajor, CblasNoTrans, rows, kWidth, 1.0f, matrix, kWidth,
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
