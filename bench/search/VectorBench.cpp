// Vector search over 10k, 100k and 1M rows, each beside the bare CBLAS
// matrix-vector product plus a top-k selection over the same matrix.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <vector>

#include "BenchVectors.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/VectorIndex.h"

namespace quillark::bench {
namespace {

constexpr int kWidth = 512;
constexpr int kTopK = 200;

// One index per size, built once and shared by the two benchmarks of a size.
VectorIndex& indexOf(int rows) {
    static std::map<int, std::unique_ptr<VectorIndex>> indexes;
    auto& index = indexes[rows];
    if (!index) {
        index = std::make_unique<VectorIndex>(std::make_shared<CblasVectorMath>(), kWidth);
        VectorSource source(rows);
        auto locked = index->lock();
        for (int start = 0; start < rows; start += 10000) {
            locked.upsert(source.entries(start, std::min(rows, start + 10000), kWidth));
        }
    }
    return *index;
}

void BM_VectorIndexSearch(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    VectorIndex& index = indexOf(rows);
    const auto query = VectorSource(7).unitVector(kWidth);
    for (auto _ : state) {
        auto result = index.lock().search(query, nullptr, kTopK, 0.5f);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The floor: one sgemv into a reused buffer, then the best k by a heap.
void BM_BareSgemvTopK(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    VectorIndex& index = indexOf(rows);
    const float* matrix = index.lock().storage().matrix.data();
    const auto query = VectorSource(7).unitVector(kWidth);
    std::vector<float> similarities(rows);
    using Entry = std::pair<float, int>;
    std::vector<Entry> heapStorage;
    heapStorage.reserve(kTopK + 1);
    for (auto _ : state) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, rows, kWidth, 1.0f, matrix, kWidth, query.data(),
                    1, 0.0f, similarities.data(), 1);
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> best(std::greater<>{},
                                                                            heapStorage);
        for (int r = 0; r < rows; ++r) {
            if (best.size() < kTopK) {
                best.push({similarities[r], r});
            } else if (similarities[r] > best.top().first) {
                best.pop();
                best.push({similarities[r], r});
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_VectorIndexSearch)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareSgemvTopK)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quillark::bench
