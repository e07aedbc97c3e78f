#include <gtest/gtest.h>

#include <limits>

#include "SearchTestSupport.h"
#include "db/DatabaseError.h"
#include "platform/linux/CblasVectorMath.h"
#include "search/VectorIndex.h"

namespace quillark {
namespace {

using test::ClipSeed;
using test::vectorWithSimilarity;

const Date kNow = Date{} + std::chrono::seconds(1'800'000'000);

struct StoredRow {
    std::string revision;
    std::int64_t dim;
    std::size_t bytes;
};

class VectorIndexRowsTest : public ::testing::Test {
  protected:
    std::optional<StoredRow> storedRow(std::int64_t id) {
        return database.writer().read([&](Connection& db) {
            return db.fetchOne(
                "SELECT model_rev, dim, retrieval_vec FROM embeddings WHERE clip_id = ?",
                [](const Row& row) {
                    return StoredRow{row.get<std::string>("model_rev"),
                                     row.get<std::int64_t>("dim"),
                                     row.get<Blob>("retrieval_vec").size()};
                },
                id);
        });
    }

    std::int64_t pending(bool includeImages) {
        return database.writer().read(
            [&](Connection& db) { return VectorIndex::pendingCount(db, includeImages); });
    }

    void save(const std::vector<VectorIndex::Entry>& entries,
              std::string_view revision = VectorIndex::modelRevision) {
        database.writer().write(
            [&](Connection& db) { VectorIndex::saveEmbeddings(db, entries, revision); });
    }

    // A row written as another program (or a damaged file) might have left it.
    void storeRaw(std::int64_t id, std::string_view revision, std::int64_t dim, const Blob& blob) {
        database.writer().write([&](Connection& db) {
            db.execute(
                "INSERT OR REPLACE INTO embeddings (clip_id, model_rev, dim, retrieval_vec) "
                "VALUES (?, ?, ?, ?)",
                id, revision, dim, blob);
        });
    }

    test::TempDir folder;
    AppDatabase database{folder.path()};
    VectorIndex index{std::make_shared<CblasVectorMath>()};
};

TEST_F(VectorIndexRowsTest, PendingClipsAreTextFirstNewestFirstAndImagesOnlyWhenAsked) {
    const auto ids =
        test::insertClips(database, kNow,
                          {{"older text"},
                           {"", ClipKind::image, {}, false, "Images/a.png"},
                           {"", ClipKind::text},  // nothing to embed
                           {"", ClipKind::url, {}, false, std::nullopt, "https://example.com"},
                           {"a color", ClipKind::color},
                           {"newer rich text", ClipKind::rtf},
                           {"", ClipKind::image, {}, false, "Images/b.png"}});
    EXPECT_EQ(pending(false), 3);
    EXPECT_EQ(pending(true), 5);

    auto idsOf = [](const std::vector<Clip>& clips) {
        std::vector<std::int64_t> out;
        for (const auto& clip : clips)
            out.push_back(*clip.id);
        return out;
    };
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 16, false)),
              (std::vector<std::int64_t>{ids[5], ids[3], ids[0]}));
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 16, true)),
              (std::vector<std::int64_t>{ids[5], ids[3], ids[0], ids[6], ids[1]}));
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 2, true)),
              (std::vector<std::int64_t>{ids[5], ids[3]}));
}

TEST_F(VectorIndexRowsTest, SavingStoresRawFloatsAndFailuresAsEmptyRows) {
    const auto ids = test::insertClips(database, kNow, {{"one"}, {"two"}, {"three"}, {"four"}});
    auto nan = vectorWithSimilarity(0.5f);
    nan[17] = std::numeric_limits<float>::quiet_NaN();
    save({{ids[0], vectorWithSimilarity(0.5f)},
          {ids[1], {}},
          {ids[2], nan},
          {9999, vectorWithSimilarity(0.1f)}});

    const auto vector = storedRow(ids[0]);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->revision, VectorIndex::modelRevision);
    EXPECT_EQ(vector->dim, 512);
    EXPECT_EQ(vector->bytes, 2048u);
    for (std::int64_t failed : {ids[1], ids[2]}) {
        const auto row = storedRow(failed);
        ASSERT_TRUE(row) << failed;
        EXPECT_EQ(row->dim, 0);
        EXPECT_EQ(row->bytes, 0u);
    }
    EXPECT_FALSE(storedRow(9999));  // its clip does not exist: nothing, and no error
    EXPECT_EQ(pending(false), 1);   // failed clips are not retried

    // The floats come back bit for bit, in native order.
    const auto blob = database.writer().read([&](Connection& db) {
        return *db.fetchValue<Blob>("SELECT retrieval_vec FROM embeddings WHERE clip_id = ?",
                                    ids[0]);
    });
    EXPECT_EQ(VectorIndex::decodeVector(blob), vectorWithSimilarity(0.5f));
}

TEST_F(VectorIndexRowsTest, AnotherRevisionCountsAsMissingUntilReplaced) {
    const auto ids = test::insertClips(database, kNow, {{"one"}});
    save({{ids[0], vectorWithSimilarity(0.5f)}}, "older-model@1/256d");
    EXPECT_EQ(pending(false), 1);
    index.load(database);
    EXPECT_EQ(index.lock().count(), 0u);

    save({{ids[0], vectorWithSimilarity(0.7f)}});
    EXPECT_EQ(pending(false), 0);
    EXPECT_EQ(storedRow(ids[0])->revision, VectorIndex::modelRevision);
}

TEST_F(VectorIndexRowsTest, LoadTakesOnlyWholeFiniteVectorsOfTheCurrentRevision) {
    index.load(database);  // nothing stored: empty, and no error
    EXPECT_EQ(index.lock().count(), 0u);

    const auto ids =
        test::insertClips(database, kNow, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}});
    save({{ids[0], vectorWithSimilarity(0.9f)}, {ids[1], {}}});
    save({{ids[2], vectorWithSimilarity(0.8f)}}, "older-model@1/512d");
    auto shortBlob = VectorIndex::encodeVector(vectorWithSimilarity(0.7f));
    shortBlob.pop_back();  // 2047 bytes: 511 floats
    storeRaw(ids[3], VectorIndex::modelRevision, 512, shortBlob);
    storeRaw(ids[4], VectorIndex::modelRevision, 300,
             VectorIndex::encodeVector(std::vector<float>(300, 0.01f)));
    auto infinite = vectorWithSimilarity(0.6f);
    infinite[40] = std::numeric_limits<float>::infinity();
    storeRaw(ids[5], VectorIndex::modelRevision, 512, VectorIndex::encodeVector(infinite));
    storeRaw(ids[6], VectorIndex::modelRevision, 512,
             VectorIndex::encodeVector(vectorWithSimilarity(0.4f)));

    index.load(database);
    auto locked = index.lock();
    EXPECT_EQ(locked.storage().ids, (std::vector<std::int64_t>{ids[0], ids[6]}));
    EXPECT_FLOAT_EQ(*locked.dot(ids[0], test::axisVector()), 0.9f);
}

TEST_F(VectorIndexRowsTest, AFailedLoadLeavesTheIndexAsItWas) {
    const auto ids = test::insertClips(database, kNow, {{"one"}});
    save({{ids[0], vectorWithSimilarity(0.9f)}});
    index.load(database);
    database.writer().write([](Connection& db) { db.executeScript("DROP TABLE embeddings;"); });
    EXPECT_THROW(index.load(database), DatabaseError);
    EXPECT_EQ(index.lock().storage().ids, (std::vector<std::int64_t>{ids[0]}));
}

TEST_F(VectorIndexRowsTest, DeletingAClipDeletesItsRowButNotItsIndexEntry) {
    const auto ids = test::insertClips(database, kNow, {{"one"}, {"two"}});
    save({{ids[0], vectorWithSimilarity(0.9f)}, {ids[1], vectorWithSimilarity(0.2f)}});
    index.load(database);
    database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {ids[0]}); });
    EXPECT_FALSE(storedRow(ids[0]));
    EXPECT_EQ(index.lock().count(), 2u);
}

}  // namespace
}  // namespace quillark
