/*
 * Tests the stored-embedding side of VectorIndex: which clips are pending, meaning text-like clips
 * with text or a url plus image clips when asked, and the order they are picked in; how
 * saveEmbeddings stores vectors and failures; how rows of another model revision are treated; and
 * the pending bookkeeping both under random writes and after migrating a v4 database. It also
 * checks which stored rows load() accepts, and that a failed load or a clip delete leaves the
 * in-memory index as it was. The fixture reads rows back with plain SQL, and storeRaw writes rows
 * directly so that dim and blob can disagree.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "SearchTestSupport.h"
#include "db/DatabaseError.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/VectorIndex.h"

namespace quillark {
namespace {

using test::ClipSeed;
using test::vectorWithSimilarity;

// Every clip in these tests gets this same time, so the pending order is decided by id, not age.
const Date kNow = Date{} + std::chrono::seconds(1'800'000'000);

// bytes is the raw blob length, so a failure row shows up as 0.
struct StoredRow {
    std::string revision;
    std::int64_t dim;
    std::size_t bytes;
};

class VectorIndexRowsTest : public ::testing::Test {
  protected:
    // Empty when the clip has no embeddings row at all.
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

    // Defaults to the current revision; tests pass another string to make rows that must count as
    // missing.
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
    // Loaded only by the tests that call load(); otherwise it stays empty.
    VectorIndex index{std::make_shared<CblasVectorMath>()};
};

TEST_F(VectorIndexRowsTest, PendingClipsAreTextFirstNewestFirstAndImagesOnlyWhenAsked) {
    // ids[2] (empty text) and ids[4] (color) are never pending; ids[1] and ids[6] are pending only
    // when images are included.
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
    // All clips share kNow, so newest means highest id: 5, 3, 0, with the images 6 and 1 after
    // every text-like clip.
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 16, false)),
              (std::vector<std::int64_t>{ids[5], ids[3], ids[0]}));
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 16, true)),
              (std::vector<std::int64_t>{ids[5], ids[3], ids[0], ids[6], ids[1]}));
    // A limit of 2 takes from the front of that order and stops before the images.
    EXPECT_EQ(idsOf(VectorIndex::pendingClips(database, 2, true)),
              (std::vector<std::int64_t>{ids[5], ids[3]}));
}

TEST_F(VectorIndexRowsTest, SavingStoresRawFloatsAndFailuresAsEmptyRows) {
    const auto ids = test::insertClips(database, kNow, {{"one"}, {"two"}, {"three"}, {"four"}});
    auto nan = vectorWithSimilarity(0.5f);
    nan[17] = std::numeric_limits<float>::quiet_NaN();
    // 9999 names no clip, and ids[3] ("four") is left unsaved.
    save({{ids[0], vectorWithSimilarity(0.5f)},
          {ids[1], {}},
          {ids[2], nan},
          {9999, vectorWithSimilarity(0.1f)}});

    const auto vector = storedRow(ids[0]);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->revision, VectorIndex::modelRevision);
    EXPECT_EQ(vector->dim, 512);
    // 512 floats of 4 bytes each make 2048.
    EXPECT_EQ(vector->bytes, 2048u);
    // An empty vector and one holding a NaN both become a row with dim 0 and an empty blob.
    for (std::int64_t failed : {ids[1], ids[2]}) {
        const auto row = storedRow(failed);
        ASSERT_TRUE(row) << failed;
        EXPECT_EQ(row->dim, 0);
        EXPECT_EQ(row->bytes, 0u);
    }
    EXPECT_FALSE(storedRow(9999));  // its clip does not exist: nothing, and no error
    // Only ids[3] has no row; the two failure rows stop ids[1] and ids[2] from being pending.
    EXPECT_EQ(pending(false), 1);   // failed clips are not retried

    // The floats come back bit for bit, in native order.
    const auto blob = database.writer().read([&](Connection& db) {
        return *db.fetchValue<Blob>("SELECT retrieval_vec FROM embeddings WHERE clip_id = ?",
                                    ids[0]);
    });
    // encode and decode round-trip exactly, so equality of the floats is expected, not nearness.
    EXPECT_EQ(VectorIndex::decodeVector(blob), vectorWithSimilarity(0.5f));
}

TEST_F(VectorIndexRowsTest, AnotherRevisionCountsAsMissingUntilReplaced) {
    const auto ids = test::insertClips(database, kNow, {{"one"}});
    save({{ids[0], vectorWithSimilarity(0.5f)}}, "older-model@1/256d");
    // A row from another revision leaves the clip pending.
    EXPECT_EQ(pending(false), 1);
    index.load(database);
    // load() skips rows from other revisions.
    EXPECT_EQ(index.lock().count(), 0u);

    // Saving at the current revision replaces the old row, so the clip stops being pending.
    save({{ids[0], vectorWithSimilarity(0.7f)}});
    EXPECT_EQ(pending(false), 0);
    EXPECT_EQ(storedRow(ids[0])->revision, VectorIndex::modelRevision);
}

// The count and the pick read a kept list of the clips without a vector;
// after any mix of the writes that touch clips and vectors they must still
// give what a read of every clip gives.
TEST_F(VectorIndexRowsTest, PendingClipsStayThoseAReadOfEveryClipFinds) {
    // Covers pending and non-pending kinds: text, image, url, rtf, and empty text.
    const std::vector<ClipSeed> seeds = {
        {"a text"},
        {"", ClipKind::image, {}, false, "Images/a.png"},
        {"", ClipKind::url, {}, false, std::nullopt, "https://example.com"},
        {"rich", ClipKind::rtf},
        {"", ClipKind::text}};
    std::vector<std::int64_t> ids;
    std::vector<Clip> removed;
    // A fixed seed, so a failing round can be reproduced.
    std::mt19937 random(11);
    // Picks from every id ever inserted, deleted ones included, so writes also reach clips that
    // are gone.
    const auto some = [&] { return ids[random() % ids.size()]; };
    for (int round = 0; round < 200; ++round) {
        if (ids.empty() || random() % 4 == 0) {
            const ClipSeed& seed = seeds[random() % seeds.size()];
            Clip clip;
            clip.createdAt = clip.lastUsedAt = kNow;
            clip.kind = seed.kind;
            clip.text = seed.text.empty() ? std::nullopt : std::optional(seed.text);
            clip.url = seed.url;
            clip.imagePath = seed.imagePath;
            clip.contentHash = "clip " + std::to_string(round);
            ids.push_back(
                *database.writer()
                     .write([&](Connection& db) { return AppDatabase::insertClip(db, clip); })
                     .id);
            continue;
        }
        database.writer().write([&](Connection& db) {
            // Six kinds of write: a good vector, a failure, an older revision, a raw delete of the
            // row, a clip delete, and a restore.
            switch (random() % 6) {
                case 0:
                    VectorIndex::saveEmbeddings(db, {{some(), vectorWithSimilarity(0.5f)}});
                    break;
                case 1:
                    VectorIndex::saveEmbeddings(db, {{some(), {}}});
                    break;
                case 2:
                    VectorIndex::saveEmbeddings(db, {{some(), vectorWithSimilarity(0.2f)}},
                                                "older-model@1/256d");
                    break;
                case 3:
                    db.execute("DELETE FROM embeddings WHERE clip_id = ?", some());
                    break;
                case 4: {
                    auto gone = AppDatabase::deleteClips(db, {some()});
                    removed.insert(removed.end(), gone.begin(), gone.end());
                    break;
                }
                default:
                    // `removed` is never cleared, so each restore includes every clip removed so
                    // far.
                    AppDatabase::restoreClips(db, removed);
                    break;
            }
        });
        for (const bool images : {false, true}) {
            // The pending rule written out: a non-image text, rtf, url or file clip with non-empty
            // text or url, or, with images, any clip that has an image path.
            const std::string condition =
                images ? "(image_path IS NULL AND kind IN ('text', 'rtf', 'url', 'file') AND "
                         "COALESCE(text, url, '') != '' OR image_path IS NOT NULL)"
                       : "image_path IS NULL AND kind IN ('text', 'rtf', 'url', 'file') AND "
                         "COALESCE(text, url, '') != ''";
            const auto expected = database.writer().read([&](Connection& db) {
                // Pending means having no row at the current revision. Image clips sort last, and
                // within each group the highest id comes first.
                return db.fetchAll(
                    "SELECT id FROM clips WHERE NOT EXISTS (SELECT 1 FROM embeddings e "
                    "WHERE e.clip_id = clips.id AND e.model_rev = ?) AND (" +
                        condition + ") ORDER BY image_path IS NOT NULL, id DESC",
                    [](const Row& row) { return row.get<std::int64_t>(0); },
                    VectorIndex::modelRevision);
            });
            ASSERT_EQ(pending(images), static_cast<std::int64_t>(expected.size())) << round;
            std::vector<std::int64_t> picked;
            for (const Clip& clip : VectorIndex::pendingClips(database, 1000, images)) {
                picked.push_back(*clip.id);
            }
            // Both the count and the full pick order are checked after every round, so a drift
            // shows up at the round that caused it.
            ASSERT_EQ(picked, expected) << round;
        }
    }
}

// A database an earlier build filled (clips, vectors of this and an older
// revision, a failed one) gets the kept list when opened, and keeps it.
TEST(VectorIndexRowsMigration, AnEarlierDatabaseCountsItsPendingClipsAfterTheUpgrade) {
    test::TempDir folder;
    std::vector<std::int64_t> ids;
    {
        // Opens the file with only migrations v1 to v4, giving the earlier schema before the
        // pending list existed.
        DatabasePool pool((folder.path() / AppDatabase::fileName).string());
        Migrator before;
        before.registerMigration("v1", &AppDatabase::migrateV1);
        before.registerMigration("v2", &AppDatabase::migrateV2);
        before.registerMigration("v3", &AppDatabase::migrateV3);
        before.registerMigration("v4", &AppDatabase::migrateV4);
        before.migrate(pool);
        // ids[0] is embedded, ids[1] has an older revision, ids[2] failed, and ids[3] and ids[4]
        // have no row.
        pool.write([&](Connection& db) {
            for (const char* text : {"embedded", "older", "failed", "waiting", "also waiting"}) {
                Clip clip;
                clip.createdAt = clip.lastUsedAt = kNow;
                clip.text = text;
                clip.contentHash = text;
                ids.push_back(*AppDatabase::insertClip(db, clip).id);
            }
            VectorIndex::saveEmbeddings(db, {{ids[0], vectorWithSimilarity(0.5f)}, {ids[2], {}}});
            VectorIndex::saveEmbeddings(db, {{ids[1], vectorWithSimilarity(0.5f)}},
                                        "older-model@1/256d");
        });
    }
    // Opening the database here brings the file up to the current schema.
    AppDatabase database(folder.path());
    const auto pending = [&] {
        return database.writer().read(
            [](Connection& db) { return VectorIndex::pendingCount(db, false); });
    };
    // ids[1], ids[3] and ids[4] are pending; the failure row keeps ids[2] out.
    EXPECT_EQ(pending(), 3);
    std::vector<std::int64_t> picked;
    for (const Clip& clip : VectorIndex::pendingClips(database, 16, false)) {
        picked.push_back(*clip.id);
    }
    EXPECT_EQ(picked, (std::vector<std::int64_t>{ids[4], ids[3], ids[1]}));
    database.writer().write([&](Connection& db) {
        VectorIndex::saveEmbeddings(db, {{ids[3], vectorWithSimilarity(0.5f)}});
        AppDatabase::deleteIDs(db, {ids[4]});
    });
    // Saving ids[3] and deleting ids[4] leave only ids[1].
    EXPECT_EQ(pending(), 1);
}

TEST_F(VectorIndexRowsTest, LoadTakesOnlyWholeFiniteVectorsOfTheCurrentRevision) {
    // An empty table loads as an empty index without throwing.
    index.load(database);  // nothing stored: empty, and no error
    EXPECT_EQ(index.lock().count(), 0u);

    const auto ids =
        test::insertClips(database, kNow, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}});
    // ids[0] is a whole vector and ids[1] a failure row with no vector.
    save({{ids[0], vectorWithSimilarity(0.9f)}, {ids[1], {}}});
    save({{ids[2], vectorWithSimilarity(0.8f)}}, "older-model@1/512d");
    auto shortBlob = VectorIndex::encodeVector(vectorWithSimilarity(0.7f));
    // 2047 bytes is not a whole number of floats, and it disagrees with dim 512.
    shortBlob.pop_back();  // 2047 bytes: 511 floats
    storeRaw(ids[3], VectorIndex::modelRevision, 512, shortBlob);
    // Consistent in itself, but 300 wide instead of 512.
    storeRaw(ids[4], VectorIndex::modelRevision, 300,
             VectorIndex::encodeVector(std::vector<float>(300, 0.01f)));
    auto infinite = vectorWithSimilarity(0.6f);
    infinite[40] = std::numeric_limits<float>::infinity();
    storeRaw(ids[5], VectorIndex::modelRevision, 512, VectorIndex::encodeVector(infinite));
    // Written directly yet whole, finite and current, so it loads like a saved row.
    storeRaw(ids[6], VectorIndex::modelRevision, 512,
             VectorIndex::encodeVector(vectorWithSimilarity(0.4f)));

    index.load(database);
    auto locked = index.lock();
    EXPECT_EQ(locked.storage().ids, (std::vector<std::int64_t>{ids[0], ids[6]}));
    // A dot product of 0.9 shows the loaded row is the vector that was stored.
    EXPECT_FLOAT_EQ(*locked.dot(ids[0], test::axisVector()), 0.9f);
}

TEST_F(VectorIndexRowsTest, AFailedLoadLeavesTheIndexAsItWas) {
    const auto ids = test::insertClips(database, kNow, {{"one"}});
    save({{ids[0], vectorWithSimilarity(0.9f)}});
    index.load(database);
    database.writer().write([](Connection& db) { db.executeScript("DROP TABLE embeddings;"); });
    // The load throws once its table is gone.
    EXPECT_THROW(index.load(database), DatabaseError);
    // The entries from the earlier load are kept after the failure.
    EXPECT_EQ(index.lock().storage().ids, (std::vector<std::int64_t>{ids[0]}));
}

TEST_F(VectorIndexRowsTest, DeletingAClipDeletesItsRowButNotItsIndexEntry) {
    const auto ids = test::insertClips(database, kNow, {{"one"}, {"two"}});
    save({{ids[0], vectorWithSimilarity(0.9f)}, {ids[1], vectorWithSimilarity(0.2f)}});
    index.load(database);
    // Deleting the clip removes its stored row; the index loaded earlier still holds both entries
    // until it is loaded again.
    database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {ids[0]}); });
    EXPECT_FALSE(storedRow(ids[0]));
    EXPECT_EQ(index.lock().count(), 2u);
}

}  // namespace
}  // namespace quillark
