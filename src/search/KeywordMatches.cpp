#include "search/KeywordMatches.h"

#include <algorithm>
#include <optional>

#include "db/Connection.h"
#include "db/DatabasePool.h"
#include "db/Values.h"
#include "search/SearchWorkers.h"
#include "search/VectorSearchRun.h"
#include "store/AppDatabase.h"

namespace quillark {

namespace {

// Identifiers above `after` and at most `last`, each when given.
struct IdRange {
    std::optional<std::int64_t> after;
    std::optional<std::int64_t> last;
};

// Only the filter's columns are joined, so the filter applies before the limit.
KeywordMatches ranked(Connection& db, const std::string& expression,
                      const SqlConditions& conditions, std::int64_t limit, const IdRange& range) {
    std::string sql = "SELECT clips_fts.rowid AS id, bm25(clips_fts) AS rank FROM clips_fts\n";
    if (!conditions.conditions.empty()) {
        sql += "JOIN clips ON clips.id = clips_fts.rowid\n";
    }
    sql += "WHERE clips_fts MATCH ?";
    if (range.after) {
        sql += " AND clips_fts.rowid > ?";
    }
    if (range.last) {
        sql += " AND clips_fts.rowid <= ?";
    }
    for (const auto& condition : conditions.conditions) {
        sql += " AND " + condition;
    }
    sql += "\nORDER BY rank, id\nLIMIT ?";
    Statement statement = db.prepare(sql);
    statement.reset();
    int next = 1;
    statement.bindAt(next++, expression);
    if (range.after) {
        statement.bindAt(next++, *range.after);
    }
    if (range.last) {
        statement.bindAt(next++, *range.last);
    }
    next = bindArguments(statement, conditions.arguments, next);
    statement.bindAt(next, limit);
    KeywordMatches matches;
    while (statement.step()) {
        const Row row = statement.row();
        matches.ids.push_back(row.get<std::int64_t>(0));
        matches.ranks.push_back(row.get<double>(1));
    }
    return matches;
}

// The first `limit` of two lists that are each in (rank, id) order.
KeywordMatches merged(const KeywordMatches& a, const KeywordMatches& b, std::int64_t limit) {
    KeywordMatches out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (static_cast<std::int64_t>(out.size()) < limit && (i < a.size() || j < b.size())) {
        const bool takeA =
            j == b.size() || (i < a.size() && (a.ranks[i] < b.ranks[j] ||
                                               (a.ranks[i] == b.ranks[j] && a.ids[i] < b.ids[j])));
        const KeywordMatches& from = takeA ? a : b;
        std::size_t& at = takeA ? i : j;
        out.ids.push_back(from.ids[at]);
        out.ranks.push_back(from.ranks[at]);
        ++at;
    }
    return out;
}

// Where the upper half of a large table is ranked; without both, nowhere.
struct Helpers {
    DatabasePool* spare;
    SearchWorkers* workers;
};

// Ranks the two halves of the identifiers at once when it can, else the
// whole table here.
KeywordMatches rankedInHalves(Connection& db, Helpers helpers, const std::string& expression,
                              const SqlConditions& conditions, std::int64_t limit) {
    const bool canSplit = helpers.spare != nullptr && helpers.workers != nullptr;
    const std::int64_t highest =
        canSplit ? db.fetchValue<std::int64_t>("SELECT max(id) FROM clips").value_or(0) : 0;
    if (highest < KeywordMatches::splitFrom) {
        return ranked(db, expression, conditions, limit, {});
    }
    const std::int64_t middle = highest / 2;
    // Clips added since either read began land above the middle, in whichever
    // half sees them; a commit during the search runs it again anyway.
    auto upper = helpers.workers->run([&] {
        std::optional<KeywordMatches> matches;
        helpers.spare->tryRead([&](Connection& other) {
            matches = ranked(other, expression, conditions, limit, {middle, std::nullopt});
        });
        return matches;
    });
    std::optional<KeywordMatches> lower;
    try {
        lower = ranked(db, expression, conditions, limit, {std::nullopt, middle});
    } catch (...) {
        upper.wait();  // it reads this frame's values
        throw;
    }
    std::optional<KeywordMatches> above = upper.get();
    if (!above) {
        above = ranked(db, expression, conditions, limit, {middle, std::nullopt});
    }
    return merged(*lower, *above, limit);
}

// With a filter, joining clips checks every match of a common word against
// its row. The best matches of the whole table, checked by primary key,
// usually hold `limit` allowed ones for a broad filter, and those are then
// exactly the best allowed ones (the order is total). Otherwise the joined
// query answers.
KeywordMatches filtered(Connection& db, Helpers helpers, const std::string& expression,
                        const SqlConditions& conditions, std::int64_t limit) {
    const std::int64_t probe = 2 * limit;
    const KeywordMatches best = rankedInHalves(db, helpers, expression, {}, probe);
    const IdSet allowed = VectorSearchRun::allowedAmong(db, conditions, best.ids);
    KeywordMatches kept;
    for (std::size_t i = 0; i < best.size(); ++i) {
        if (static_cast<std::int64_t>(kept.size()) < limit && allowed.contains(best.ids[i])) {
            kept.ids.push_back(best.ids[i]);
            kept.ranks.push_back(best.ranks[i]);
        }
    }
    const bool sawEveryMatch = static_cast<std::int64_t>(best.size()) < probe;
    if (static_cast<std::int64_t>(kept.size()) >= limit || sawEveryMatch) {
        return kept;
    }
    return rankedInHalves(db, helpers, expression, conditions, limit);
}

}  // namespace

KeywordMatches KeywordMatches::best(Connection& db, const std::string& expression,
                                    const SqlConditions& conditions, std::int64_t limit,
                                    DatabasePool* spare, SearchWorkers* workers) {
    const Helpers helpers{spare, workers};
    return conditions.conditions.empty()
               ? rankedInHalves(db, helpers, expression, conditions, limit)
               : filtered(db, helpers, expression, conditions, limit);
}

}  // namespace quillark
