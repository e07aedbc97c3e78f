/*
 * Tests how SearchCandidates merges keyword rows (a clip with its bm25 rank) and vector hits into
 * one scored, sorted list. run feeds a Case through the calls in one order: addKeywordRows, then
 * missing for hits not yet held, then addSemanticClips, setSimilarities, scored and sortByScore.
 * The expected scores in the table add up separate parts. Going by the numbers, a keyword share
 * gives up to 0.30, recency 0.15 halving each week, the semantic share up to 0.55, and pinned 0.1.
 * Other tests check the limit in best, dropping deleted clips, and the SearchScore edge values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "search/SearchCandidates.h"
#include "search/SearchScore.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

const Date kNow = Date{} + 1'800'000'000s;
constexpr auto kWeek = 604800s;

// One row can be a keyword row, an indexed row, a vector hit or any mix of these.
struct Row {
    std::int64_t id;
    std::optional<double> rank{};       // keyword row with this bm25 rank
    std::optional<float> similarity{};  // a row in the index
    // A hit needs similarity set, since run dereferences it.
    bool hit = false;                   // among the vector hits
    Date::duration age = 0s;
    bool pinned = false;
};

struct Case {
    std::string name;
    std::vector<Row> rows;
    std::optional<float> firstHit;
    float mean = 0;
    // Equal scores are listed in the order sortByScore must keep them.
    std::vector<std::pair<std::int64_t, double>> expected;  // best first
};

Clip clipOf(const Row& row) {
    Clip clip;
    clip.id = row.id;
    clip.text = "clip " + std::to_string(row.id);
    clip.lastUsedAt = kNow - row.age;
    clip.pinned = row.pinned;
    return clip;
}

std::vector<SearchCandidates::Scored> run(const Case& c) {
    SearchCandidates candidates;
    std::vector<std::pair<Clip, double>> keywordRows;
    for (const auto& row : c.rows) {
        if (row.rank)
            keywordRows.emplace_back(clipOf(row), *row.rank);
    }
    candidates.addKeywordRows(std::move(keywordRows));
    std::vector<VectorIndex::Hit> hits;
    std::vector<Clip> fetched;
    std::unordered_map<std::int64_t, float> similarities;
    for (const auto& row : c.rows) {
        if (row.hit) {
            hits.push_back({row.id, *row.similarity});
            // Inserting at the front reverses the hits, so addSemanticClips must not rely on
            // fetched matching the hits' order.
            fetched.insert(fetched.begin(), clipOf(row));  // the database's order is any order
        }
        if (row.similarity)
            similarities[row.id] = *row.similarity;
    }
    const auto missing = candidates.missing(hits);
    candidates.addSemanticClips(missing, fetched);
    // Keyword-only cases skip setSimilarities entirely, so they are scored without any mean or
    // first hit.
    if (!hits.empty() || c.firstHit || !similarities.empty()) {
        candidates.setSimilarities(similarities, c.firstHit, c.mean);
    }
    auto scored = candidates.scored(kNow);
    SearchCandidates::sortByScore(scored);
    return scored;
}

TEST(SearchCandidatesTest, ScoresAndOrderOnHandMadeCases) {
    // Worked, first case: the best rank is -4, so -2 scores 0.5 of 0.30 (0.15) and -1 scores 0.25
    // (0.075), each plus 0.15 for age zero. In the semantic case the spread is 0.6 - 0.2 = 0.4:
    // similarity 0.4 gives (0.4 - 0.2) / 0.4 = 0.5 of 0.55, and 0.1, below the mean, gives 0.
    const std::vector<Case> cases = {
        {"keyword only: ranks as shares of the best",
         {{1, -2.0}, {2, -4.0}, {3, -1.0}},
         std::nullopt,
         0,
         {{2, 0.15 + 0.30}, {1, 0.15 + 0.15}, {3, 0.15 + 0.075}}},
        {"a single keyword hit scores 1.0", {{5, -0.7}}, std::nullopt, 0, {{5, 0.45}}},
        {"ranks not below zero all count as 1.0",
         {{1, 0.0}, {2, 0.0}},
         std::nullopt,
         0,
         {{1, 0.45}, {2, 0.45}}},
        {"recency halves every week; the future counts as now",
         {{1, -1.0, {}, false, kWeek},
          {2, -1.0, {}, false, 2 * kWeek},
          {3, -1.0, {}, false, -kWeek}},
         std::nullopt,
         0,
         {{3, 0.45}, {1, 0.075 + 0.30}, {2, 0.0375 + 0.30}}},
        {"pinned adds 0.1 to an otherwise equal clip",
         {{1, -1.0, {}, false}, {2, -1.0, {}, false, 0s, true}},
         std::nullopt,
         0,
         {{2, 0.55}, {1, 0.45}}},
        {"semantic only: between the mean and the best hit, clamped",
         {{1, {}, 0.6f, true}, {2, {}, 0.4f, true}, {3, {}, 0.1f, true}},
         0.6f,
         0.2f,
         {{1, 0.15 + 0.55}, {2, 0.15 + 0.275}, {3, 0.15}}},
        {"both: keyword candidates get their similarity too, hit or not",
         {{1, -3.0, 0.4f, false}, {2, -1.5, {}, false}, {3, {}, 0.6f, true}, {4, -3.0, 0.6f, true}},
         0.6f,
         0.2f,
         {{4, 0.15 + 0.30 + 0.55}, {1, 0.15 + 0.30 + 0.275}, {3, 0.15 + 0.55}, {2, 0.15 + 0.15}}},
        {"one row: spread 0 becomes 1e-6 and the row scores 0",
         {{1, -1.0, 0.3f, true}, {2, -1.0}},
         0.3f,
         0.3f,
         {{1, 0.45}, {2, 0.45}}},
        {"no hit with a positive mean: anything 1e-6 above the mean is 1",
         {{1, -1.0, 0.21f}, {2, -1.0, 0.2f}, {3, -1.0, 0.1f}},
         std::nullopt,
         0.2f,
         {{1, 1.0}, {2, 0.45}, {3, 0.45}}},
        {"ties keep keyword order, then hit order",
         {{7, -1.0}, {3, -1.0}, {9, {}, 0.5f, true}, {1, {}, 0.5f, true}},
         0.5f,
         0.1f,
         {{7, 0.45}, {3, 0.45}, {9, 0.70}, {1, 0.70}}},
    };
    for (const auto& c : cases) {
        auto expected = c.expected;
        // The stable sort on score keeps table order among equal scores, which is the tie order
        // sortByScore must match.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        const auto scored = run(c);
        ASSERT_EQ(scored.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(*scored[i].clip.id, expected[i].first) << c.name << " at " << i;
            EXPECT_NEAR(scored[i].score, expected[i].second, 1e-6) << c.name << " at " << i;
        }
    }
}

TEST(SearchCandidatesTest, HitsWhoseClipsAreGoneAreSimplyMissing) {
    SearchCandidates candidates;
    candidates.addKeywordRows({{clipOf({1}), -1.0}});
    const std::vector<VectorIndex::Hit> hits{{1, 0.9f}, {2, 0.8f}, {3, 0.7f}, {4, 0.6f}};
    const auto missing = candidates.missing(hits);
    EXPECT_EQ(missing, (std::vector<std::int64_t>{2, 3, 4}));
    // Clip 3 is not among the fetched clips, so it is dropped. The held ids come out 1, 2, 4,
    // keyword rows first and then hit order, not the fetched order 4, 2.
    candidates.addSemanticClips(missing, {clipOf({4}), clipOf({2})});  // 3 was deleted meanwhile
    EXPECT_EQ(candidates.ids(), (std::vector<std::int64_t>{1, 2, 4}));
}

TEST(SearchCandidatesTest, BestCutsToTheLimit) {
    SearchCandidates candidates;
    std::vector<std::pair<Clip, double>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.emplace_back(clipOf({i}), -double(i));
    candidates.addKeywordRows(rows);
    // best consumes its candidates, so each call gets a fresh copy. Rank -10 is best, so id 10
    // comes first and id 8 third, and a limit of 0 gives nothing.
    const auto three = SearchCandidates(candidates).best(kNow, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(*three[0].id, 10);
    EXPECT_EQ(*three[2].id, 8);
    EXPECT_TRUE(SearchCandidates(candidates).best(kNow, 0).empty());
    EXPECT_EQ(std::move(candidates).best(kNow, 1000).size(), 10u);
}

TEST(SearchScoreTest, SemanticScoreIsZeroForNaNAndBelowTheMean) {
    // A NaN similarity gives 0 rather than spreading NaN, a value below the mean gives 0, and (0.9
    // - 0.1) / 0.2 = 4 is clamped to 1.
    EXPECT_EQ(SearchScore::semantic(std::nanf(""), 0.1f, 0.2f), 0.0);
    EXPECT_EQ(SearchScore::semantic(0.05f, 0.1f, 0.2f), 0.0);
    EXPECT_EQ(SearchScore::semantic(0.9f, 0.1f, 0.2f), 1.0);
    // These agree with the spread being the first hit, taken as 0 when absent, minus the mean,
    // floored at 1e-6. That gives 0 - (-0.5) = 0.5, and 0.3 - 0.3 = 0 becomes 1e-6.
    EXPECT_EQ(SearchScore::spread(std::nullopt, -0.5f), 0.5f);
    EXPECT_EQ(SearchScore::spread(0.3f, 0.3f), 1e-6f);
}

}  // namespace
}  // namespace quillark
