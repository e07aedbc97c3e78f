/*
 * Runs clip searches as result streams. Each request is captured once, and the embedder is asked
 * for the query vector at most once, only when the query is long enough. An observation on the
 * database writer then runs search and yields each result list it delivers into the stream's sink.
 * search chooses one of three paths: a plain listing when the query gives no full-text expression,
 * keyword ranking alone without a vector, or a keyword query beside a vector-index run whose hits
 * join the same candidates. Callbacks hold the sink weakly, so an ended stream receives nothing
 * more.
 */
#include "search/SearchService.h"

#include "db/DatabasePool.h"
#include "db/Values.h"
#include "search/KeywordMatches.h"
#include "search/SearchCandidates.h"
#include "search/SearchScore.h"
#include "search/VectorSearchRun.h"
#include "store/AppDatabase.h"
#include "store/ClipRecord.h"
#include "store/MatchExpression.h"
#include "store/UnicodeText.h"

namespace quillark {

namespace {

// Runs each job where it is posted: observation values are handed straight to
// the stream's sink on the reader thread, which queues them for the consumer.
class InlineExecutor final : public Executor {
  public:
    void post(Job job) override { job(); }
};

// Stateless and never destroyed, so an observation may reach it at any time.
Executor& inlineExecutor() {
    static InlineExecutor executor;
    return executor;
}

// Reports whether the character that starts at byte `pos` is white space, and leaves the byte
// offset just past it in `next`, so callers step through whole characters rather than single
// bytes.
bool isWhiteSpaceAt(std::string_view text, std::size_t pos, std::size_t& next) {
    next = pos;
    return unicode::isWhiteSpace(unicode::decodeNext(text, next));
}

std::string_view trimWhiteSpace(std::string_view text) {
    std::size_t start = 0;
    std::size_t next = 0;
    while (start < text.size() && isWhiteSpaceAt(text, start, next)) {
        start = next;
    }
    std::size_t end = start;
    // Moves `end` past each character that is not white space, so trailing white space is left
    // out. A text made only of white space gives start equal to its size and an empty result.
    for (std::size_t pos = start; pos < text.size();) {
        if (!isWhiteSpaceAt(text, pos, next)) {
            end = next;
        }
        pos = next;
    }
    return text.substr(start, end - start);
}

}  // namespace

// The request is built once and shared, read-only, by the embedder callback and by every run of
// the observation.
struct SearchService::Request {
    AppDatabase* database;
    const Clock* clock;
    std::shared_ptr<VectorIndex> index;
    std::shared_ptr<SearchWorkers> workers;
    std::string query;
    ClipFilter filter;
    ClipSort sort;
    std::int64_t limit;
};

std::vector<std::pair<Clip, double>> SearchService::keywordRows(
    Connection& db, const std::string& expression, const SqlConditions& conditions,
    std::int64_t limit, DatabasePool* spare, SearchWorkers* workers) {
    const KeywordMatches matches =
        KeywordMatches::best(db, expression, conditions, limit, spare, workers);
    const std::vector<std::int64_t>& ids = matches.ids;
    const std::vector<double>& ranks = matches.ranks;

    std::vector<Clip> fetched = AppDatabase::fetchClips(db, ids);
    // The fetched clips are not relied on to be in rank order, so the rows are rebuilt in the
    // order of `ids`, and each clip is paired with its rank by index.
    std::unordered_map<std::int64_t, Clip*> byId;
    byId.reserve(fetched.size());
    for (auto& clip : fetched) {
        byId.emplace(*clip.id, &clip);
    }
    std::vector<std::pair<Clip, double>> rows;
    rows.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Same read, same snapshot: every ranked clip is there.
        if (auto found = byId.find(ids[i]); found != byId.end()) {
            rows.emplace_back(std::move(*found->second), ranks[i]);
        }
    }
    return rows;
}

SearchService::SearchService(AppDatabase& database, const Clock& clock,
                             std::optional<Semantic> semantic,
                             std::shared_ptr<SearchWorkers> workers)
    : database_(&database),
      clock_(&clock),
      semantic_(std::move(semantic)),
      workers_(std::move(workers)) {}

std::optional<std::string> SearchService::embeddableQuery(std::string_view query) {
    const std::string_view trimmed = trimWhiteSpace(query);
    // More than two characters: the byte length of the first two is known.
    if (unicode::prefixOfCharacters(trimmed, 2) == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

SearchService::Stream SearchService::results(Executor& executor, std::string query,
                                             ClipFilter filter, ClipSort sort, std::int64_t limit,
                                             Stream::OnValue onValue,
                                             Stream::OnError onError) const {
    auto [stream, sink] = Stream::make(executor, std::move(onValue), std::move(onError));
    results(std::move(sink), std::move(query), std::move(filter), sort, limit);
    return std::move(stream);
}

void SearchService::results(std::shared_ptr<Stream::Sink> sink, std::string query,
                            ClipFilter filter, ClipSort sort, std::int64_t limit) const {
    // The expression built here is thrown away; it is built only to learn whether the query was
    // cut, so that can be logged.
    if (logger_) {
        bool cut = false;
        buildMatchExpression(query, true, &cut);
        if (cut) {
            logger_->info("Search text cut to its first %d words and %d characters",
                          {static_cast<std::int64_t>(kMaxMatchWords),
                           static_cast<std::int64_t>(kMaxMatchCharacters)});
        }
    }
    // A negative limit becomes 0, and the index is taken only when semantic search is configured.
    auto request = std::make_shared<const Request>(
        Request{database_, clock_, semantic_ ? semantic_->index : nullptr, workers_,
                std::move(query), std::move(filter), sort, std::max<std::int64_t>(limit, 0)});
    std::optional<std::string> embeddable;
    if (semantic_ && semantic_->embeddings) {
        embeddable = embeddableQuery(request->query);
    }
    // When there are no embeddings, or the query is too short to embed, the observation starts at
    // once with no vector, and search then ranks by keyword alone.
    if (!embeddable) {
        observe(std::move(sink), std::move(request), std::nullopt);
        return;
    }
    // The vector is asked for once; the stream keeps it (or its absence) for life.
    std::weak_ptr<Stream::Sink> weakSink = sink;
    semantic_->embeddings->queryVectorIfWanted(
        std::move(*embeddable),
        [weakSink] {
            const auto live = weakSink.lock();
            return live && !live->ended();
        },
        [weakSink, request](std::optional<std::vector<float>> vector) mutable {
            // Only a weak reference is held, so a pending embedding does not keep an abandoned
            // sink alive, and a vector that arrives after the stream has ended is dropped.
            if (auto sink = weakSink.lock(); sink && !sink->ended()) {
                observe(std::move(sink), std::move(request), std::move(vector));
            }
        });
}

void SearchService::observe(std::shared_ptr<Stream::Sink> sink,
                            std::shared_ptr<const Request> request,
                            std::optional<std::vector<float>> queryVector) {
    std::weak_ptr<Stream::Sink> weakSink = sink;
    auto vector = std::make_shared<const std::optional<std::vector<float>>>(std::move(queryVector));
    // This may run on the embedder's thread: a failure to start ends the
    // stream with that error instead of escaping into a job of theirs.
    try {
        startObservation(*sink, weakSink, request, vector);
    } catch (...) {
        sink->fail(std::current_exception());
    }
}

void SearchService::startObservation(
    Stream::Sink& sink, const std::weak_ptr<Stream::Sink>& weakSink,
    const std::shared_ptr<const Request>& request,
    const std::shared_ptr<const std::optional<std::vector<float>>>& vector) {
    // startProducer runs this under the sink's lock and skips it if the stream has already ended.
    // A cancel therefore either comes before the observation exists or finds the returned
    // function, which cancels the observation.
    sink.startProducer([&] {
        auto observation = std::make_shared<Observation>(request->database->writer().observe(
            [request, vector](Connection& db) {
                return search(db, request->query, request->filter, request->sort, request->limit,
                              request->clock->now(), *vector, request->index.get(),
                              &request->database->writer(), request->workers.get());
            },
            inlineExecutor(),
            [weakSink](Clips clips) {
                // Once the consumer's handle has released the sink, later results and errors from
                // the observation go nowhere.
                if (auto live = weakSink.lock()) {
                    live->yield(std::move(clips));
                }
            },
            [weakSink](std::exception_ptr error) {
                if (auto live = weakSink.lock()) {
                    live->fail(error);
                }
            }));
        return [observation] { observation->cancel(); };
    });
}

SearchService::Clips SearchService::search(Connection& db, std::string_view query,
                                           const ClipFilter& filter, ClipSort sort,
                                           std::int64_t limit, Date now,
                                           const std::optional<std::vector<float>>& queryVector,
                                           VectorIndex* index, DatabasePool* spare,
                                           SearchWorkers* workers) {
    limit = std::max<std::int64_t>(limit, 0);  // LIMIT -1 would mean no limit at all
    const SqlConditions conditions = filter.sqlConditions();
    const bool vectors = queryVector.has_value() && index != nullptr;
    const auto expression = AppDatabase::ftsQuery(query, !vectors);
    if (!expression) {
        // Only this path uses `sort`; the ranked paths order by score.
        return AppDatabase::plainListing(db, filter, sort, limit);
    }
    SearchCandidates candidates;
    if (!vectors) {
        // Keyword only: at most keywordCandidateLimit (200) rows are ranked, then scored with
        // recency and the pinned bonus, and cut to `limit`; the semantic part stays 0.
        candidates.addKeywordRows(keywordRows(db, *expression, conditions,
                                              SearchScore::keywordCandidateLimit, spare, workers));
        return std::move(candidates).best(now, static_cast<std::size_t>(limit));
    }
    // The product over the whole index runs beside the keyword query.
    VectorSearchRun vectorRun(db, conditions, *index, *queryVector, workers, spare);
    // Keyword rows go in before any vector hit, so a clip found both ways keeps its keyword score
    // and its keyword position among ties.
    candidates.addKeywordRows(keywordRows(db, *expression, conditions,
                                          SearchScore::keywordCandidateLimit, spare, workers));
    const VectorIndex::SearchResult found = vectorRun.finish(db);
    // Hits that are already keyword rows are not fetched again. Clips that have gone by the time
    // of the fetch are skipped by addSemanticClips.
    const auto missing = candidates.missing(found.hits);
    candidates.addSemanticClips(missing, vectorRun.clipsOf(db, missing));
    // Similarities are requested for the identifier of every candidate, keyword rows included, not
    // only for the vector hits.
    const auto similarities = vectorRun.similarities(candidates.ids());
    std::optional<float> firstHit;
    // With no hits, firstHit stays empty and spread treats it as 0. For example, a mean of 0.2
    // gives a spread of -0.2, which is raised to 1e-6.
    if (!found.hits.empty()) {
        firstHit = found.hits.front().similarity;
    }
    candidates.setSimilarities(similarities, firstHit, found.mean);
    return std::move(candidates).best(now, static_cast<std::size_t>(limit));
}

VectorIndex::SearchResult SearchService::vectorHits(Connection& db, const ClipFilter& filter,
                                                    VectorIndex& index,
                                                    const std::vector<float>& queryVector) {
    const SqlConditions conditions = filter.sqlConditions();
    // Runs the vector search by itself, with no keyword query and with no workers or spare reader
    // passed.
    VectorSearchRun run(db, conditions, index, queryVector);
    return run.finish(db);
}

}  // namespace quillark
