#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Log.h"
#include "search/QueryEmbedder.h"
#include "search/ResultStream.h"
#include "search/VectorIndex.h"
#include "store/Clip.h"
#include "store/ClipFilter.h"
#include "store/ClipSort.h"

namespace quillark {

class AppDatabase;
class Connection;
class DatabasePool;
class SearchWorkers;

// Answers every request for a list of clips (the menu's recent clips, the
// quick panel, the library) as a live stream: a first list as soon as it is
// computed, then a fresh one after every commit that touched what it read.
// Keyword hits (FTS5, bm25) and, when Smart search is ready, the vector
// index's hits are merged and scored; without keyword terms the list is the
// plain listing in the requested sort. A cheap value: copy it freely.
class SearchService {
  public:
    // Present only while Smart search is ready.
    struct Semantic {
        std::shared_ptr<QueryEmbedder> embeddings;
        std::shared_ptr<VectorIndex> index;
    };

    using Clips = std::vector<Clip>;
    using Stream = ResultStream<Clips>;

    // `database` and `clock` must outlive every stream started here. Without
    // `workers` every search runs on its reader's thread alone.
    SearchService(AppDatabase& database, const Clock& clock,
                  std::optional<Semantic> semantic = std::nullopt,
                  std::shared_ptr<SearchWorkers> workers = nullptr);

    AppDatabase& database() const { return *database_; }
    const std::optional<Semantic>& semantic() const { return semantic_; }
    void setSemantic(std::optional<Semantic> semantic) { semantic_ = std::move(semantic); }
    // Where a search text too long to search whole is reported (see
    // buildMatchExpression); without one nothing is logged.
    void setLogger(Logger logger) { logger_ = logger; }

    // Starts a stream for the request and returns at once. Lists (at most
    // `limit` long) arrive in order on `executor`, each replacing the last; a
    // database error arrives through `onError` and ends the stream. The query
    // is embedded once per stream, when Smart search is ready and the trimmed
    // query has at least three characters. Dropping the handle stops it all.
    Stream results(Executor& executor, std::string query, ClipFilter filter, ClipSort sort,
                   std::int64_t limit, Stream::OnValue onValue, Stream::OnError onError = {}) const;
    // The same, feeding a sending end made by the caller.
    void results(std::shared_ptr<Stream::Sink> sink, std::string query, ClipFilter filter,
                 ClipSort sort, std::int64_t limit) const;

    // The query trimmed of white space at both ends when it is long enough to
    // be embedded (three or more user-perceived characters), else none.
    static std::optional<std::string> embeddableQuery(std::string_view query);

    // One run of a search on `db` (inside a read), scored at `now`. With
    // `workers`, the vector half runs on one of them beside the keyword half,
    // and with `spare` too (the pool `db` came from), an idle second reader
    // shares the keyword ranking of a large table.
    static Clips search(Connection& db, std::string_view query, const ClipFilter& filter,
                        ClipSort sort, std::int64_t limit, Date now,
                        const std::optional<std::vector<float>>& queryVector, VectorIndex* index,
                        DatabasePool* spare = nullptr, SearchWorkers* workers = nullptr);

    // The best `limit` keyword matches of the FTS5 `expression` among the
    // clips that `conditions` allow, best bm25 rank first (equal ranks by
    // identifier): (clip, rank).
    static std::vector<std::pair<Clip, double>> keywordRows(
        Connection& db, const std::string& expression, const SqlConditions& conditions,
        std::int64_t limit, DatabasePool* spare = nullptr, SearchWorkers* workers = nullptr);

    // The vector index's hits among the clips the filter allows (at most 200,
    // best first), with the mean and deviation over every row of the index.
    static VectorIndex::SearchResult vectorHits(Connection& db, const ClipFilter& filter,
                                                VectorIndex& index,
                                                const std::vector<float>& queryVector);

  private:
    struct Request;

    static void observe(std::shared_ptr<Stream::Sink> sink, std::shared_ptr<const Request> request,
                        std::optional<std::vector<float>> queryVector);
    static void startObservation(
        Stream::Sink& sink, const std::weak_ptr<Stream::Sink>& weakSink,
        const std::shared_ptr<const Request>& request,
        const std::shared_ptr<const std::optional<std::vector<float>>>& vector);

    AppDatabase* database_;
    const Clock* clock_;
    std::optional<Semantic> semantic_;
    std::shared_ptr<SearchWorkers> workers_;
    std::optional<Logger> logger_;
};

}  // namespace quillark
