/*
 * Exercises VectorIndex through the handle returned by lock(). upsert adds or replaces rows of
 * kWidth floats, and count, storage, dot and similarity read those rows back. search scores every
 * row against a query, reports the mean and deviation of the scores, and returns the rows above a
 * cut as hits. Each fixture test builds a fresh index over CblasVectorMath and holds one lock for
 * its whole body; the last test checks the byte coding of vectors on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/linux/system/CblasVectorMath.h"
#include "search/VectorIndex.h"

namespace quillark {
namespace {

using Hit = VectorIndex::Hit;
// Every stored row and every usable query has exactly this many floats; the tests below show that
// other widths are skipped on upsert and give empty results on search.
constexpr int kWidth = 512;

// A vector whose dot product with unitQuery() is `similarity`.
std::vector<float> withSimilarity(float similarity) {
    std::vector<float> v(kWidth, 0.0f);
    v[0] = similarity;
    // The second coordinate makes the vector unit length, e.g. 0.6 gives (0.6, 0.8); clamping at
    // zero keeps the square root from NaN if a similarity above 1 were passed.
    v[1] = std::sqrt(std::max(0.0f, 1.0f - similarity * similarity));
    return v;
}

std::vector<float> unitQuery() {
    // A unit vector on the first axis, so its dot product with any row is that row's first
    // coordinate.
    std::vector<float> q(kWidth, 0.0f);
    q[0] = 1.0f;
    return q;
}

class VectorIndexTest : public ::testing::Test {
  protected:
    VectorIndex index{std::make_shared<CblasVectorMath>()};
};

TEST_F(VectorIndexTest, UpsertOverwritesInPlaceAndSkipsWrongWidths) {
    auto locked = index.lock();
    locked.upsert({{7, withSimilarity(0.2f)}, {8, withSimilarity(0.4f)}});
    // Upserting an existing id replaces its vector where it lies: the id list stays {7, 8} rather
    // than moving 7 to the end.
    locked.upsert({{7, withSimilarity(0.9f)}});
    EXPECT_EQ(locked.count(), 2u);
    EXPECT_EQ(locked.storage().ids, (std::vector<std::int64_t>{7, 8}));
    EXPECT_FLOAT_EQ(*locked.dot(7, unitQuery()), 0.9f);

    // Each entry of a wrong width is dropped on its own: the new id 9 never appears and the
    // existing id 7 keeps 0.9.
    for (std::size_t width : {0u, 511u, 513u}) {
        locked.upsert({{9, std::vector<float>(width, 0.1f)}, {7, std::vector<float>(width, 0.5f)}});
        EXPECT_EQ(locked.count(), 2u) << width;
        EXPECT_FLOAT_EQ(*locked.dot(7, unitQuery()), 0.9f) << width;
    }
    // Two rows of 512 floats, 1024 in all, so the skipped entries left nothing behind in the flat
    // matrix.
    EXPECT_EQ(locked.storage().matrix.size(), 2u * kWidth);
}

TEST_F(VectorIndexTest, NonFiniteVectorsNeverEnter) {
    auto locked = index.lock();
    locked.upsert({{1, withSimilarity(0.5f)}, {2, withSimilarity(0.3f)}});
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        auto vector = withSimilarity(0.8f);
        vector[300] = bad;
        // NaN, +inf or -inf in one coordinate rejects both the new id 3 and the replacement for id
        // 1.
        locked.upsert({{3, vector}, {1, vector}});
    }
    EXPECT_EQ(locked.count(), 2u);
    EXPECT_FLOAT_EQ(*locked.dot(1, unitQuery()), 0.5f);
    // With rows at 0.5 and 0.3, row 1 is expected first, and a finite mean shows that no
    // non-finite value reached the statistics.
    const auto result = locked.search(unitQuery(), nullptr, 200, 0.5f);
    EXPECT_FALSE(std::isnan(result.mean));
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(result.hits.front().id, 1);
}

// A search's similarities stay readable after the index has moved on: rows it
// saw keep the value it computed, a row added since is scored on its own.
TEST_F(VectorIndexTest, SimilaritiesKeptFromTheSearch) {
    std::vector<float> kept;
    {
        auto locked = index.lock();
        locked.upsert({{1, withSimilarity(0.5f)}, {2, withSimilarity(0.3f)}});
        // Passing `kept` asks the search to leave there the similarity it computed for each row.
        locked.search(unitQuery(), nullptr, 200, 0.0f, &kept);
        locked.upsert({{1, withSimilarity(0.1f)}, {3, withSimilarity(0.7f)}});
    }
    const auto locked = index.lock();
    EXPECT_FLOAT_EQ(*locked.similarity(1, kept, unitQuery()), 0.5f);
    EXPECT_FLOAT_EQ(*locked.similarity(2, kept, unitQuery()), 0.3f);
    EXPECT_FLOAT_EQ(*locked.similarity(3, kept, unitQuery()), 0.7f);
    EXPECT_FALSE(locked.similarity(4, kept, unitQuery()).has_value());
}

TEST_F(VectorIndexTest, EmptyIndexOrWrongQueryGivesNothing) {
    auto locked = index.lock();
    auto result = locked.search(unitQuery(), nullptr, 200, 0.5f);
    EXPECT_TRUE(result.hits.empty());
    // An empty index reports zero for both statistics.
    EXPECT_EQ(result.mean, 0.0f);
    EXPECT_EQ(result.deviation, 0.0f);

    locked.upsert({{1, withSimilarity(0.5f)}});
    for (std::size_t width : {0u, 511u, 513u}) {
        // A query of the wrong width scores nothing, so the statistics stay zero even though a row
        // exists.
        result = locked.search(std::vector<float>(width, 0.04f), nullptr, 200, 0.5f);
        EXPECT_TRUE(result.hits.empty());
        EXPECT_EQ(result.mean, 0.0f);
        EXPECT_EQ(result.deviation, 0.0f);
        EXPECT_FALSE(locked.dot(1, std::vector<float>(width, 0.04f)).has_value());
    }
    EXPECT_FALSE(locked.dot(99, unitQuery()).has_value());
}

TEST_F(VectorIndexTest, OneRowIsItsOwnMeanAndTheOnlyHit) {
    auto locked = index.lock();
    locked.upsert({{42, withSimilarity(0.3f)}});
    // One row scoring 0.3 is its own mean with zero deviation and is still returned, even with the
    // 0.5 factor.
    const auto result = locked.search(unitQuery(), nullptr, 200, 0.5f);
    EXPECT_FLOAT_EQ(result.mean, 0.3f);
    EXPECT_EQ(result.deviation, 0.0f);
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(result.hits[0].id, 42);
}

TEST_F(VectorIndexTest, ThresholdAllowedSetAndTieOrder) {
    auto locked = index.lock();
    // Similarities 0.1 .. 0.9 with two ties; mean 0.5, deviation about 0.26.
    locked.upsert({{1, withSimilarity(0.1f)},
                   {2, withSimilarity(0.9f)},
                   {3, withSimilarity(0.5f)},
                   {4, withSimilarity(0.7f)},
                   {5, withSimilarity(0.3f)},
                   {6, withSimilarity(0.7f)},
                   {7, withSimilarity(0.9f)}});
    auto result = locked.search(unitQuery(), nullptr, 200, 0.5f);
    // 4.1 is the sum of the seven similarities, so the mean is about 0.586.
    EXPECT_NEAR(result.mean, 4.1f / 7, 1e-6);
    // Threshold about 0.72: only the two 0.9 rows pass, in row order.
    EXPECT_EQ(result.hits.size(), 2u);
    EXPECT_EQ(result.hits[0].id, 2);
    EXPECT_EQ(result.hits[1].id, 7);

    // With factor 0 the expected hits are exactly the rows above the mean, 0.9, 0.9, 0.7 and 0.7,
    // best first and ties in row order.
    result = locked.search(unitQuery(), nullptr, 200, 0.0f);
    std::vector<std::int64_t> ids;
    for (const auto& hit : result.hits)
        ids.push_back(hit.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 7, 4, 6}));

    const IdSet allowed{6, 1, 7};
    // The allowed set only filters hits: id 1 is below the cut, and mean and deviation still cover
    // every row.
    const auto filtered = locked.search(unitQuery(), &allowed, 200, 0.0f);
    ids.clear();
    for (const auto& hit : filtered.hits)
        ids.push_back(hit.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 6}));
    EXPECT_EQ(filtered.mean, result.mean);
    EXPECT_EQ(filtered.deviation, result.deviation);

    const IdSet none;
    const auto empty = locked.search(unitQuery(), &none, 200, 0.0f);
    EXPECT_TRUE(empty.hits.empty());
    EXPECT_EQ(empty.mean, result.mean);
    EXPECT_EQ(empty.deviation, result.deviation);

    EXPECT_TRUE(locked.search(unitQuery(), nullptr, 0, 0.0f).hits.empty());
}

TEST_F(VectorIndexTest, ReturnsTheBestKOfManyPassingRowsLikeAStableSort) {
    std::vector<VectorIndex::Entry> entries;
    // 1000 rows well above 1200 low ones, with many repeated similarities.
    for (int i = 0; i < 1200; ++i)
        entries.push_back({10000 + i, withSimilarity(-0.5f)});
    for (int i = 0; i < 1000; ++i)
        entries.push_back({i, withSimilarity(0.5f + (i % 97) / 400.0f)});
    auto locked = index.lock();
    locked.upsert(entries);
    const auto result = locked.search(unitQuery(), nullptr, 200, 0.5f);
    ASSERT_EQ(result.hits.size(), 200u);

    std::vector<Hit> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back({i, *locked.dot(i, unitQuery())});
    // The expected list is all 1000 scored rows in row order, sorted by sortHits and cut to the
    // first 200.
    VectorIndex::sortHits(all);
    all.resize(200);
    EXPECT_EQ(result.hits, all);
}

// Floats take four native bytes each, so 12 bytes hold three, 11 hold two and 3 hold none, and
// 2047 bytes decode to 511 floats with the last three bytes ignored.
TEST(VectorIndexCodingTest, DecodesNativeFloatsIgnoringAPartialTail) {
    const std::vector<float> vector{1.5f, -2.25f, 3.0f};
    auto blob = VectorIndex::encodeVector(vector);
    EXPECT_EQ(blob.size(), 12u);
    EXPECT_EQ(VectorIndex::decodeVector(blob), vector);
    blob.pop_back();
    EXPECT_EQ(VectorIndex::decodeVector(blob), (std::vector<float>{1.5f, -2.25f}));
    EXPECT_TRUE(VectorIndex::decodeVector(std::span(blob).first(3)).empty());
    EXPECT_EQ(VectorIndex::decodeVector(std::vector<std::uint8_t>(2047)).size(), 511u);
}

}  // namespace
}  // namespace quillark
