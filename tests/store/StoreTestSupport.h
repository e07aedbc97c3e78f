#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/AppDatabase.h"
#include "store/Clip.h"
#include "support/TempDir.h"

namespace quillark::test {

// A whole-millisecond instant, so clips read back compare equal.
inline Date at(std::int64_t milliseconds) {
    return Date(std::chrono::milliseconds(1'700'000'000'000 + milliseconds));
}

inline Clip textClip(const std::string& text, Date lastUsed, std::int64_t byteSize = 10) {
    Clip clip;
    clip.createdAt = lastUsed;
    clip.lastUsedAt = lastUsed;
    clip.kind = ClipKind::text;
    clip.text = text;
    clip.contentHash = "hash:" + text;
    clip.byteSize = byteSize;
    return clip;
}

// Makes the history look started at `when`, as one in use since then: the
// sweep of unused image files judges the files written after that.
inline void startHistoryAt(AppDatabase& database, Date when) {
    database.writer().write(
        [when](Connection& db) { db.execute("UPDATE history_file SET started_at = ?", when); });
}

inline Clip insert(AppDatabase& database, Clip clip) {
    return database.writer().write(
        [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
}

}  // namespace quillark::test
