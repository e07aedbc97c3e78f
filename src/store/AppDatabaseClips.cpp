// The operations that change rows of "clips", and the read of image paths.

#include <limits>

#include "db/DatabaseError.h"
#include "store/AppDatabase.h"
#include "store/ClipRecord.h"

namespace quillark {

namespace {

const std::string& insertSQL(bool ignoreConflicts) {
    static const std::string insert = "INSERT INTO clips (" + ClipRecord::columnList() +
                                      ") VALUES (" + ClipRecord::placeholders() + ")";
    static const std::string insertOrIgnore = "INSERT OR IGNORE INTO clips (" +
                                              ClipRecord::columnList() + ") VALUES (" +
                                              ClipRecord::placeholders() + ")";
    return ignoreConflicts ? insertOrIgnore : insert;
}

// Every column but "id", by the row's id.
const std::string& updateSQL() {
    static const std::string sql = [] {
        std::string text = "UPDATE clips SET ";
        for (std::size_t i = 1; i < Clip::columnNames.size(); ++i) {
            text += std::string(i == 1 ? "" : ", ") + std::string(Clip::columnNames[i]) + " = ?";
        }
        return text + " WHERE id = ?";
    }();
    return sql;
}

void runInsert(Connection& db, const Clip& clip, bool ignoreConflicts) {
    Statement statement = db.prepare(insertSQL(ignoreConflicts));
    ClipRecord::bind(statement, clip);
    statement.run();
}

// One row of the pruning walk.
struct RetentionRow {
    std::int64_t id;
    std::optional<TimePoint> lastUsedAt;
    std::int64_t byteSize;
};

std::vector<RetentionRow> retentionRows(Connection& db) {
    std::vector<RetentionRow> rows;
    Statement statement = db.prepare(
        "SELECT id, last_used_at, byte_size FROM clips WHERE pinned = 0 ORDER BY last_used_at "
        "DESC");
    while (statement.step()) {
        const Row row = statement.row();
        std::optional<TimePoint> lastUsedAt;
        try {
            lastUsedAt = row.get<TimePoint>(1);
        } catch (const DatabaseError&) {
            // Written by other software; such a row takes no part in the walk.
        }
        rows.push_back({row.get<std::int64_t>(0), lastUsedAt, row.get<std::int64_t>(2)});
    }
    return rows;
}

// The pruning walk, newest first: a count or a byte budget depends on every
// clip used since.
std::vector<std::int64_t> walkForRetention(Connection& db, const Retention& retention) {
    std::vector<std::int64_t> condemned;
    std::int64_t total = 0;
    std::int64_t index = 0;
    for (const RetentionRow& row : retentionRows(db)) {
        if (!row.lastUsedAt) {
            continue;
        }
        // Saturates rather than wrapping on sizes no real clip has.
        total = row.byteSize > 0 && total > std::numeric_limits<std::int64_t>::max() - row.byteSize
                    ? std::numeric_limits<std::int64_t>::max()
                    : total + row.byteSize;
        const bool tooOld = retention.cutoff && *row.lastUsedAt < *retention.cutoff;
        const bool tooMany = retention.maxClips && index >= *retention.maxClips;
        const bool tooLarge = retention.maxBytes && total > *retention.maxBytes;
        if (tooOld || tooMany || tooLarge) {
            condemned.push_back(row.id);
        }
        ++index;
    }
    return condemned;
}

// What the walk condemns when only a cutoff is set, read from the index on
// last use instead of walking every clip. Stored dates (each shorter form a
// prefix of the full one) sort as text in time order, numbers sort before
// any text and blobs after it, so the range holds every clip the walk would
// find too old; each is then judged as the walk judges it.
std::vector<std::int64_t> usedBefore(Connection& db, Date cutoff) {
    std::vector<std::int64_t> condemned;
    Statement statement = db.prepare(
        "SELECT id, last_used_at FROM clips\n"
        "WHERE pinned = 0 AND (last_used_at <= ? OR last_used_at >= x'')");
    statement.bind(formatDate(cutoff));
    while (statement.step()) {
        const Row row = statement.row();
        try {
            if (row.get<TimePoint>(1) < cutoff) {
                condemned.push_back(row.get<std::int64_t>(0));
            }
        } catch (const DatabaseError&) {
            // Written by other software; the walk passes over it too.
        }
    }
    return condemned;
}

}  // namespace

std::optional<Clip> AppDatabase::bumpDuplicate(Connection& db, const std::string& contentHash,
                                               Date capturedAt) {
    Statement select = db.prepare("SELECT * FROM clips WHERE content_hash = ?");
    select.bind(contentHash);
    auto found = fetchClipRows(select);
    if (found.empty()) {
        return std::nullopt;
    }
    Clip clip = std::move(found.front());
    clip.lastUsedAt = capturedAt;
    clip.dupCount += 1;
    // Naming the indexed columns in the SET list rewrites the clip's
    // full-text row with the same values (trigger clips_fts_au).
    Statement update = db.prepare(updateSQL());
    ClipRecord::bindWithoutID(update, clip, 1);
    update.bindAt(static_cast<int>(Clip::columnNames.size()), *clip.id);
    update.run();
    return clip;
}

Clip AppDatabase::insertClip(Connection& db, Clip clip) {
    runInsert(db, clip, false);
    clip.id = db.lastInsertRowId();
    return clip;
}

void AppDatabase::setPinned(Connection& db, const std::vector<std::int64_t>& ids, bool pinned) {
    if (ids.empty()) {
        return;
    }
    db.execute("UPDATE clips SET pinned = ? WHERE id IN (SELECT value FROM json_each(?))", pinned,
               idListArgument(ids));
}

void AppDatabase::markUsed(Connection& db, std::int64_t id, Date date) {
    db.execute("UPDATE clips SET last_used_at = ? WHERE id = ?", date, id);
}

std::vector<Clip> AppDatabase::deleteClips(Connection& db, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return {};
    }
    auto clips = fetchClips(db, ids);
    deleteIDs(db, ids);
    return clips;
}

std::int64_t AppDatabase::deleteIDs(Connection& db, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return 0;
    }
    return db.execute("DELETE FROM clips WHERE id IN (SELECT value FROM json_each(?))",
                      idListArgument(ids));
}

std::vector<Clip> AppDatabase::deleteUnpinned(Connection& db) {
    Statement select = db.prepare("SELECT * FROM clips WHERE pinned = 0");
    auto clips = fetchClipRows(select);
    db.execute("DELETE FROM clips WHERE pinned = 0");
    return clips;
}

std::vector<Clip> AppDatabase::applyRetention(Connection& db, const Retention& retention) {
    if (!retention.cutoff && !retention.maxClips && !retention.maxBytes) {
        return {};
    }
    const std::vector<std::int64_t> condemned = retention.maxClips || retention.maxBytes
                                                    ? walkForRetention(db, retention)
                                                    : usedBefore(db, *retention.cutoff);
    if (condemned.empty()) {
        return {};
    }
    auto clips = fetchClips(db, condemned);
    deleteIDs(db, condemned);
    return clips;
}

void AppDatabase::restoreClips(Connection& db, const std::vector<Clip>& clips) {
    for (const Clip& clip : clips) {
        runInsert(db, clip, true);
    }
}

std::set<std::string> AppDatabase::referencedImagePaths(Connection& db,
                                                        const std::vector<std::string>& paths) {
    std::set<std::string> referenced;
    // One path a run: a file name is any bytes, which a JSON list could not carry.
    Statement named = db.prepare(
        "SELECT EXISTS (SELECT 1 FROM clips WHERE image_path = ?1)\n"
        "    OR EXISTS (SELECT 1 FROM clips WHERE thumb_path = ?1)");
    for (const std::string& path : paths) {
        named.bind(path);
        if (named.step() && named.row().get<std::int64_t>(0) != 0) {
            referenced.insert(path);
        }
    }
    return referenced;
}

}  // namespace quillark
