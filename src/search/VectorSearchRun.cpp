/*
 * Runs the vector half of one search. The constructor turns the filter into a set of allowed ids
 * when it is narrow, or marks it broad when there are too many, and then runs the product on a
 * worker or inline. finish takes the result and, for a broad filter, checks the probed hits
 * against the filter. The job writes rowSimilarities_ and possibly hitClips_; finish waits for it,
 * and clipsOf and similarities read what it left. The destructor waits for the job because the job
 * captures `this`.
 */
#include "search/VectorSearchRun.h"

#include <algorithm>
#include <string>

#include "db/Connection.h"
#include "db/DatabasePool.h"
#include "db/Values.h"
#include "search/SearchScore.h"
#include "search/SearchWorkers.h"
#include "store/AppDatabase.h"

namespace quillark {

namespace {

constexpr int k = SearchScore::semanticCandidateCount;
constexpr float x = SearchScore::thresholdFactor;

// Reads column 0 of every row as an identifier.
std::vector<std::int64_t> selectIds(Statement& statement) {
    std::vector<std::int64_t> ids;
    while (statement.step()) {
        ids.push_back(statement.row().get<std::int64_t>(0));
    }
    return ids;
}

// Every identifier the filter allows, or none when there are more than `limit`.
std::optional<IdSet> allowedIds(Connection& db, const SqlConditions& conditions,
                                std::optional<std::int64_t> limit) {
    // The limit is bound as limit + 1 so an overflow shows: with a limit of 3, LIMIT 4 returning 4
    // rows gives none.
    std::string sql = "SELECT id FROM clips " + conditions.whereClause();
    if (limit) {
        sql += "\nLIMIT ?";
    }
    Statement statement = db.prepare(sql);
    statement.reset();
    // The filter's own arguments come first; the returned index is the next free slot, where the
    // limit goes.
    const int next = bindArguments(statement, conditions.arguments);
    if (limit) {
        statement.bindAt(next, *limit + 1);
    }
    std::vector<std::int64_t> ids = selectIds(statement);
    if (limit && static_cast<std::int64_t>(ids.size()) > *limit) {
        return std::nullopt;
    }
    return IdSet(std::move(ids));
}

}  // namespace

VectorSearchRun::VectorSearchRun(Connection& db, const SqlConditions& conditions,
                                 VectorIndex& index, const std::vector<float>& query,
                                 SearchWorkers* workers, DatabasePool* spare)
    : conditions_(conditions), index_(index), query_(query) {
    if (!conditions_.conditions.empty()) {
        allowed_ = allowedIds(db, conditions_, narrowFilterLimit);
        broad_ = !allowed_.has_value();
    }
    const IdSet* allowed = allowed_ ? &*allowed_ : nullptr;
    // A broad filter is checked after the product, so more candidates (probeSize) are drawn than
    // the k kept.
    const int count = broad_ ? probeSize : k;
    // Without a broad filter the hits are final, so a worker can read their
    // clips on a second reader while the keyword half still runs.
    DatabasePool* prefetch = broad_ || workers == nullptr ? nullptr : spare;
    auto product = [this, allowed, count, prefetch] {
        VectorIndex::SearchResult found =
            index_.lock().search(query_, allowed, count, x, &rowSimilarities_);
        if (prefetch != nullptr && !found.hits.empty()) {
            std::vector<std::int64_t> ids;
            ids.reserve(found.hits.size());
            for (const auto& hit : found.hits) {
                ids.push_back(hit.id);
            }
            // If no clips are fetched here, clipsOf reads them on the caller's connection.
            prefetch->tryRead(
                [&](Connection& other) { hitClips_ = AppDatabase::fetchClips(other, ids); });
        }
        return found;
    };
    if (workers != nullptr) {
        running_ = workers->run(std::move(product));
    } else {
        // Without workers the product runs now on the caller's thread, and no prefetch is made.
        result_ = product();
    }
}

// Prefetched clips are moved out, keeping only the wanted ids in prefetch order, and can be used
// once; the next call reads the database.
std::vector<Clip> VectorSearchRun::clipsOf(Connection& db, const std::vector<std::int64_t>& ids) {
    if (!hitClips_) {
        return AppDatabase::fetchClips(db, ids);
    }
    const IdSet wanted(ids);
    std::vector<Clip> clips;
    for (Clip& clip : *hitClips_) {
        if (clip.id && wanted.contains(*clip.id)) {
            clips.push_back(std::move(clip));
        }
    }
    hitClips_.reset();
    return clips;
}

IdSet VectorSearchRun::allowedAmong(Connection& db, const SqlConditions& conditions,
                                    const std::vector<std::int64_t>& ids) {
    // No ids means no query at all.
    if (ids.empty()) {
        return {};
    }
    // The ids travel as one JSON array argument, so the filter's arguments are bound from index 2.
    std::string sql = "SELECT id FROM clips WHERE clips.id IN (SELECT value FROM json_each(?))";
    for (const auto& condition : conditions.conditions) {
        sql += " AND " + condition;
    }
    Statement statement = db.prepare(sql);
    statement.reset();
    statement.bindAt(1, idListArgument(ids));
    bindArguments(statement, conditions.arguments, 2);
    return IdSet(selectIds(statement));
}

VectorSearchRun::~VectorSearchRun() {
    if (running_.valid()) {
        running_.wait();
    }
}

VectorIndex::SearchResult VectorSearchRun::finish(Connection& db) {
    // get rethrows any exception thrown by the worker job.
    VectorIndex::SearchResult result = running_.valid() ? running_.get() : std::move(result_);
    return broad_ ? checkAgainstFilter(db, std::move(result)) : result;
}

VectorIndex::SearchResult VectorSearchRun::checkAgainstFilter(Connection& db,
                                                              VectorIndex::SearchResult best) {
    std::vector<VectorIndex::Hit> hits;
    std::size_t checked = 0;
    // A first small batch usually holds k allowed hits for a broad filter.
    for (const std::size_t batchEnd : {std::size_t{2} * k, best.hits.size()}) {
        const std::size_t end = std::min(batchEnd, best.hits.size());
        // Stops when the batch adds nothing (fewer than 2k hits) or k allowed hits are already
        // found.
        if (checked >= end || hits.size() >= static_cast<std::size_t>(k)) {
            break;
        }
        std::vector<std::int64_t> ids;
        for (std::size_t i = checked; i < end; ++i) {
            ids.push_back(best.hits[i].id);
        }
        const IdSet allowed = allowedAmong(db, conditions_, ids);
        for (std::size_t i = checked; i < end; ++i) {
            if (allowed.contains(best.hits[i].id)) {
                hits.push_back(best.hits[i]);
            }
        }
        checked = end;
    }
    // Fewer than probeSize hits means the probe held every row above the threshold, so the
    // filtered list is complete even when it is short.
    const bool sawEveryPassingRow = best.hits.size() < static_cast<std::size_t>(probeSize);
    if (hits.size() >= static_cast<std::size_t>(k) || sawEveryPassingRow) {
        hits.resize(std::min(hits.size(), static_cast<std::size_t>(k)));
        return {std::move(hits), best.mean, best.deviation};
    }
    // With no limit allowedIds always returns a set; the search is redone under the full filter
    // and overwrites rowSimilarities_.
    const IdSet allowed = *allowedIds(db, conditions_, std::nullopt);
    return index_.lock().search(query_, &allowed, k, x, &rowSimilarities_);
}

std::unordered_map<std::int64_t, float> VectorSearchRun::similarities(
    const std::vector<std::int64_t>& ids) const {
    std::unordered_map<std::int64_t, float> scores;
    scores.reserve(ids.size());
    // All lookups happen under one lock; ids without a row are left out of the map.
    const auto locked = index_.lock();
    for (const std::int64_t id : ids) {
        if (auto score = locked.similarity(id, rowSimilarities_, query_)) {
            scores.emplace(id, *score);
        }
    }
    return scores;
}

}  // namespace quillark
