// The keyword half of a search reads the best matches from the full-text
// table alone and only then fetches their clips; on a large table it ranks
// the two halves of the identifiers on two readers at once. Either way it must
// return exactly what the single joined query returned before: same clips,
// same bm25 ranks, same order (ties by identifier), with the filter applied
// before the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "SearchTestSupport.h"
#include "search/KeywordMatches.h"
#include "search/SearchScore.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"
#include "store/ClipRecord.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

const Date kNow = Date{} + 1'800'000'000s;

using Rows = std::vector<std::pair<Clip, double>>;

// The query as it stood when the clips were joined before the limit.
Rows joinedRows(Connection& db, const std::string& expression, const SqlConditions& conditions,
                std::int64_t limit) {
    std::string sql =
        "SELECT clips.*, bm25(clips_fts) AS rank FROM clips_fts\n"
        "JOIN clips ON clips.id = clips_fts.rowid\n"
        "WHERE clips_fts MATCH ?";
    for (const auto& condition : conditions.conditions) {
        sql += " AND " + condition;
    }
    sql += "\nORDER BY rank\nLIMIT ?";
    Statement statement = db.prepare(sql);
    statement.reset();
    statement.bindAt(1, expression);
    const int next = bindArguments(statement, conditions.arguments, 2);
    statement.bindAt(next, limit);
    Rows rows;
    std::optional<ClipRecord> record;
    while (statement.step()) {
        const Row row = statement.row();
        if (!record) {
            record.emplace(row);
        }
        rows.emplace_back(record->decode(row), row.get<double>("rank"));
    }
    return rows;
}

// A few hundred clips with common and rare words, many exact duplicates (so
// bm25 ties are frequent), and every filter field spread over them.
std::vector<test::ClipSeed> seeds() {
    const std::vector<std::string> words = {"alpha", "amber",  "apple", "banana", "bravo",
                                            "cargo", "delta",  "echo",  "falcon", "golf",
                                            "hotel", "indigo", "juliet"};
    std::vector<test::ClipSeed> out;
    std::uint64_t state = 7;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(state >> 33);
    };
    for (int i = 0; i < 600; ++i) {
        std::string text;
        if (i % 5 == 0) {
            text = "alpha bravo";  // identical texts: identical ranks
        } else {
            const std::size_t count = 2 + next() % 6;
            for (std::size_t w = 0; w < count; ++w) {
                text += (w ? " " : "") + words[next() % words.size()];
            }
        }
        if (i % 97 == 0) {
            text += " zanzibar";
        }
        if (i % 31 == 0) {
            text += " well-known phrase";
        }
        const ClipKind kind = i % 7 == 0    ? ClipKind::url
                              : i % 11 == 0 ? ClipKind::rtf
                                            : ClipKind::text;
        test::ClipSeed seed{text, kind, std::chrono::minutes(i * 17), i % 13 == 0};
        if (kind == ClipKind::url) {
            seed.url = "https://example.org/apple/" + std::to_string(i);
        }
        out.push_back(std::move(seed));
    }
    return out;
}

TEST(KeywordRowsTest, RankThenFetchReturnsWhatTheJoinedQueryReturned) {
    test::TempDir folder;
    AppDatabase database{folder.path()};
    // Identifiers spread far enough that the table counts as large.
    const auto ids = test::insertClips(database, kNow, seeds(), 50);
    ASSERT_GE(ids.back(), KeywordMatches::splitFrom);
    SearchWorkers workers;
    // Sources on a share of the clips (the seeds have no field for them).
    database.writer().write([&](Connection& db) {
        db.execute(
            "UPDATE clips SET source_bundle_id = 'org.example.Notes', "
            "source_app_name = 'Notes' WHERE id % 3 = 0");
    });

    std::vector<std::pair<std::string, ClipFilter>> filters = {{"none", {}}};
    ClipFilter byKind;
    byKind.kinds = {ClipKind::url, ClipKind::rtf};
    filters.emplace_back("kind", byKind);
    ClipFilter bySource;
    bySource.sourceBundleID = "org.example.Notes";
    filters.emplace_back("source", bySource);
    ClipFilter byDate;
    byDate.since = kNow - std::chrono::minutes(6000);
    byDate.before = kNow - std::chrono::minutes(600);
    filters.emplace_back("date", byDate);
    ClipFilter pinned;
    pinned.pinnedOnly = true;
    filters.emplace_back("pinned", pinned);

    const std::vector<std::pair<std::string, bool>> queries = {
        {"zanzibar", true},       // rare
        {"alpha", true},          // common, with many ties
        {"a", true},              // one-letter prefix
        {"ba", true},             // two-letter prefix
        {"well-known", true},     // a phrase
        {"apple banana", true},   // every word
        {"apple banana", false},  // any word
        {"notes", true},          // the source application's name
    };
    for (const auto& [query, allTerms] : queries) {
        const std::string expression = *AppDatabase::ftsQuery(query, allTerms);
        for (const auto& [name, filter] : filters) {
            const SqlConditions conditions = filter.sqlConditions();
            for (const std::int64_t limit :
                 {std::int64_t{1}, std::int64_t{200}, std::int64_t{100000}}) {
                const auto [expected, whole, halves] = database.writer().read([&](Connection& db) {
                    return std::tuple(joinedRows(db, expression, conditions, limit),
                                      SearchService::keywordRows(db, expression, conditions, limit),
                                      SearchService::keywordRows(db, expression, conditions, limit,
                                                                 &database.writer(), &workers));
                });
                for (const auto& [found, how] : {std::pair(&whole, "whole"), {&halves, "halves"}}) {
                    const std::string where =
                        query + " / " + name + " / " + std::to_string(limit) + " / " + how;
                    ASSERT_EQ(found->size(), expected.size()) << where;
                    for (std::size_t i = 0; i < found->size(); ++i) {
                        ASSERT_EQ((*found)[i].first, expected[i].first) << where << " #" << i;
                        ASSERT_EQ((*found)[i].second, expected[i].second) << where << " #" << i;
                    }
                }
                if (query == "alpha" && name == "none" && limit == 200) {
                    EXPECT_EQ(whole.size(), 200u);  // more matches than the limit
                }
            }
        }
    }
    EXPECT_EQ(ids.size(), 600u);
}

TEST(KeywordRowsTest, TheFilterAppliesBeforeTheLimit) {
    // The best matches are all unpinned; the one pinned match ranks last,
    // yet a pinned-only search with limit 1 must still find it.
    test::TempDir folder;
    AppDatabase database{folder.path()};
    std::vector<test::ClipSeed> seeds;
    for (int i = 0; i < 300; ++i) {
        seeds.push_back({"kumquat kumquat kumquat"});
    }
    seeds.push_back({"kumquat and a great many other words that dilute its weight in this clip",
                     ClipKind::text, 0s, true});
    const auto ids = test::insertClips(database, kNow, seeds);
    ClipFilter pinned;
    pinned.pinnedOnly = true;
    const auto rows = database.writer().read([&](Connection& db) {
        return SearchService::keywordRows(db, *AppDatabase::ftsQuery("kumquat", true),
                                          pinned.sqlConditions(), 1);
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().first.id, ids.back());
}

}  // namespace
}  // namespace quillark
