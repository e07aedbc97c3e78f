#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/ClipFilter.h"

namespace quillark {

class Connection;
class DatabasePool;
class SearchWorkers;

// The best keyword matches of one full-text query: clip identifiers and their
// bm25 ranks, best (lowest) rank first, equal ranks by identifier. Ranked on
// the full-text table alone: joining every match to its clip row before the
// limit would read most of the clips table for a common word.
struct KeywordMatches {
    std::vector<std::int64_t> ids;
    std::vector<double> ranks;

    // A table holding at least this many identifiers is ranked in two halves
    // when a second reader is free.
    static constexpr std::int64_t splitFrom = 20000;

    // The best `limit` matches of the FTS5 `expression` among the clips that
    // `conditions` allow, on `db` (inside the caller's read). With `spare`
    // and `workers`, the upper half of the identifiers is ranked on a worker,
    // on an idle reader of `spare`, at the same time as the lower half here;
    // the two best lists merge into the list one query gives, since bm25
    // weighs each row by the whole table's statistics whatever range is asked
    // for. Without an idle reader both halves are ranked here.
    static KeywordMatches best(Connection& db, const std::string& expression,
                               const SqlConditions& conditions, std::int64_t limit,
                               DatabasePool* spare = nullptr, SearchWorkers* workers = nullptr);

    std::size_t size() const { return ids.size(); }
};

}  // namespace quillark
