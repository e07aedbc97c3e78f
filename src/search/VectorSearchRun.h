#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <unordered_map>
#include <vector>

#include "search/IdSet.h"
#include "search/VectorIndex.h"
#include "store/Clip.h"
#include "store/ClipFilter.h"

namespace quillark {

class Connection;
class DatabasePool;
class SearchWorkers;

// The vector half of one search run: the matrix-vector product over the whole
// index runs on a search worker while the caller's connection serves the
// keyword half (without workers, at once on the caller's thread), then the
// hits are cut to the clips the filter allows.
//
// How the filter is applied depends on how many clips it allows. A narrow
// filter's identifiers are read first (few rows) and the product keeps only
// those. For a broad one, reading every allowed identifier would scan most of
// the table, so the best rows of the whole index are checked against the
// filter instead; k allowed ones among them are exactly the first k of the
// allowed set. Only when those run out is the whole allowed set read.
class VectorSearchRun {
  public:
    // A filter allowing at most this many clips counts as narrow.
    static constexpr std::int64_t narrowFilterLimit = 2000;
    // Best rows of the whole index checked against a broad filter.
    static constexpr int probeSize = 2000;

    // Reads a narrow filter's identifiers on `db` (inside the caller's read),
    // then starts the product. `index` and `query` must outlive the run.
    // With `spare` too, the worker reads the hits' clips on an idle reader
    // of it once the product is done (see clipsOf).
    VectorSearchRun(Connection& db, const SqlConditions& conditions, VectorIndex& index,
                    const std::vector<float>& query, SearchWorkers* workers = nullptr,
                    DatabasePool* spare = nullptr);
    // Waits for a product still running (its result is dropped).
    ~VectorSearchRun();
    VectorSearchRun(const VectorSearchRun&) = delete;
    VectorSearchRun& operator=(const VectorSearchRun&) = delete;

    // The hits (at most 200, best first) among the allowed clips, with the
    // mean and deviation over every row of the index. Call once, on the same
    // connection and read as the constructor.
    VectorIndex::SearchResult finish(Connection& db);

    // The clips of `ids`, a part of the hits finish() returned: those the
    // worker already read when it could, else read on `db`. A clip gone
    // meanwhile is absent. Call once, after finish().
    std::vector<Clip> clipsOf(Connection& db, const std::vector<std::int64_t>& ids);

    // Each candidate's similarity to the query as the product computed it
    // (a row added since is scored on its own); those without a row are
    // absent. Call after finish().
    std::unordered_map<std::int64_t, float> similarities(
        const std::vector<std::int64_t>& ids) const;

    // Which of `ids` the filter's conditions allow, by one query on the
    // primary key (none for an empty list).
    static IdSet allowedAmong(Connection& db, const SqlConditions& conditions,
                              const std::vector<std::int64_t>& ids);

  private:
    VectorIndex::SearchResult checkAgainstFilter(Connection& db, VectorIndex::SearchResult best);

    const SqlConditions& conditions_;
    VectorIndex& index_;
    const std::vector<float>& query_;
    std::optional<IdSet> allowed_;
    bool broad_ = false;
    // Every row's similarity from the product, in row order.
    std::vector<float> rowSimilarities_;
    // The hits' clips as the worker read them on a second reader.
    std::optional<std::vector<Clip>> hitClips_;
    // The product's result when it ran on the caller's thread.
    VectorIndex::SearchResult result_;
    // Last: it is waited for before the members above go.
    std::future<VectorIndex::SearchResult> running_;
};

}  // namespace quillark
