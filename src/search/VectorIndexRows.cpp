// The stored side of the vector index: rows of "embeddings", the pending clips
// and the load into memory.
#include <algorithm>
#include <cmath>
#include <string>

#include "search/VectorIndex.h"
#include "store/AppDatabase.h"
#include "store/ClipRecord.h"

namespace quillark {

namespace {

// Clips that can be embedded: text of some kind without an image, and image
// clips when an image embedder is there.
std::string pendingCondition(bool includeImages) {
    const std::string text =
        "(clips.image_path IS NULL AND clips.kind IN ('text', 'rtf', 'url', 'file') AND "
        "COALESCE(clips.text, clips.url, '') != '')";
    return includeImages ? "(" + text + " OR clips.image_path IS NOT NULL)" : text;
}

// Clips without a vector of the revision (?1): those without any stored
// vector, kept in their own table, and those whose vector is of another
// revision, found through the index on it. Neither reads every clip.
constexpr std::string_view kWithoutVector =
    "FROM clips WHERE clips.id IN (\n"
    "    SELECT clip_id FROM clips_without_embedding\n"
    "    UNION ALL SELECT clip_id FROM embeddings WHERE model_rev < ?1 OR model_rev > ?1)\n"
    "AND ";

}  // namespace

void VectorIndex::load(AppDatabase& database, std::string_view revision) {
    const int width = dimensions_;
    auto entries = database.writer().read([&](Connection& db) {
        return db.fetchAll(
            "SELECT clip_id, retrieval_vec FROM embeddings WHERE model_rev = ? AND dim = ?",
            [](const Row& row) {
                return Entry{row.get<std::int64_t>("clip_id"),
                             decodeVector(row.get<Blob>("retrieval_vec"))};
            },
            revision, width);
    });
    lock().upsert(entries);
}

std::vector<Clip> VectorIndex::pendingClips(AppDatabase& database, std::int64_t limit,
                                            bool includeImages, std::string_view revision) {
    const std::string sql = "SELECT clips.* " + std::string(kWithoutVector) +
                            pendingCondition(includeImages) +
                            "\nORDER BY clips.image_path IS NOT NULL, clips.id DESC\nLIMIT ?2";
    return database.writer().read([&](Connection& db) {
        Statement statement = db.prepare(sql);
        statement.bind(revision, limit);
        return fetchClipRows(statement);
    });
}

std::int64_t VectorIndex::pendingCount(Connection& db, bool includeImages,
                                       std::string_view revision) {
    const std::string sql =
        "SELECT COUNT(*) " + std::string(kWithoutVector) + pendingCondition(includeImages);
    return db.fetchValue<std::int64_t>(sql, revision).value_or(0);
}

void VectorIndex::saveEmbeddings(Connection& db, const std::vector<Entry>& entries,
                                 std::string_view revision) {
    Statement statement = db.prepare(
        "INSERT OR REPLACE INTO embeddings (clip_id, model_rev, dim, retrieval_vec)\n"
        "SELECT ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM clips WHERE id = ?)");
    for (const auto& [id, vector] : entries) {
        const bool finite =
            std::all_of(vector.begin(), vector.end(), [](float v) { return std::isfinite(v); });
        const Blob blob = finite ? encodeVector(vector) : Blob{};
        const auto count = static_cast<std::int64_t>(blob.size() / sizeof(float));
        statement.bind(id, revision, count, blob, id);
        statement.run();
    }
}

}  // namespace quillark
