/*
 * Maps a Clip to and from a row of "clips". The constructor looks up each column's position by
 * name once, and decode reads every field through those positions. bind and bindWithoutID set the
 * parameters in column order, and columnList and placeholders build the matching SQL text once.
 * fetchClipRows builds a ClipRecord from the first row only and reuses it for later rows, so every
 * row of the statement must have the same column layout.
 */
#include "store/ClipRecord.h"

#include <sqlite3.h>

#include "db/DatabaseError.h"

namespace quillark {

namespace {

using Key = Clip::CodingKeys;

// Joins one entry per column with ", ", using either the names or "?", so the two lists always
// have the same length and order.
std::string joinColumns(bool placeholders) {
    std::string out;
    for (std::string_view name : Clip::columnNames) {
        if (!out.empty()) {
            out += ", ";
        }
        out += placeholders ? std::string_view("?") : name;
    }
    return out;
}

}  // namespace

ClipRecord::ClipRecord(const Row& row) {
    for (std::size_t i = 0; i < Clip::columnNames.size(); ++i) {
        // index_[i] holds the position of columnNames[i]. decode indexes it by CodingKeys value,
        // so the key order must match the order of columnNames.
        index_[i] = row.indexOf(Clip::columnNames[i]);
    }
}

Clip ClipRecord::decode(const Row& row) const {
    auto at = [this](Key key) { return index_[static_cast<std::size_t>(key)]; };
    Clip clip;
    clip.id = row.get<std::optional<std::int64_t>>(at(Key::id));
    clip.createdAt = row.get<TimePoint>(at(Key::createdAt));
    clip.lastUsedAt = row.get<TimePoint>(at(Key::lastUsedAt));
    const auto kindText = row.get<std::string>(at(Key::kind));
    const auto kind = clipKindFromRawValue(kindText);
    // An unknown kind fails the read instead of falling back to a default. The message uses "?"
    // when the row's id is null.
    if (!kind) {
        throw DatabaseError(SQLITE_MISMATCH, "Could not decode clip " +
                                                 (clip.id ? std::to_string(*clip.id) : "?") +
                                                 ": unknown kind \"" + kindText + "\"");
    }
    clip.kind = *kind;
    clip.sourceBundleID = row.get<std::optional<std::string>>(at(Key::sourceBundleID));
    clip.sourceAppName = row.get<std::optional<std::string>>(at(Key::sourceAppName));
    clip.text = row.get<std::optional<std::string>>(at(Key::text));
    clip.rtfData = row.get<std::optional<Blob>>(at(Key::rtfData));
    clip.url = row.get<std::optional<std::string>>(at(Key::url));
    clip.imagePath = row.get<std::optional<std::string>>(at(Key::imagePath));
    clip.thumbPath = row.get<std::optional<std::string>>(at(Key::thumbPath));
    clip.ocrText = row.get<std::optional<std::string>>(at(Key::ocrText));
    clip.contentHash = row.get<std::string>(at(Key::contentHash));
    clip.pinned = row.get<bool>(at(Key::pinned));
    clip.groupID = row.get<std::optional<std::int64_t>>(at(Key::groupID));
    clip.dupCount = row.get<std::int64_t>(at(Key::dupCount));
    clip.byteSize = row.get<std::int64_t>(at(Key::byteSize));
    clip.htmlData = row.get<std::optional<Blob>>(at(Key::htmlData));
    return clip;
}

void ClipRecord::bind(Statement& statement, const Clip& clip, int first) {
    // The id takes parameter `first` and the other fields start at first + 1: with the default 1,
    // id binds to 1 and createdAt to 2.
    statement.bindAt(first, clip.id);
    bindWithoutID(statement, clip, first + 1);
}

void ClipRecord::bindWithoutID(Statement& statement, const Clip& clip, int first) {
    int i = first;
    // This order must follow columnNames after id, because columnList and placeholders are built
    // in that order.
    statement.bindAt(i++, clip.createdAt);
    statement.bindAt(i++, clip.lastUsedAt);
    // The kind is bound as its raw string, the same text decode parses back with
    // clipKindFromRawValue.
    statement.bindAt(i++, rawValue(clip.kind));
    statement.bindAt(i++, clip.sourceBundleID);
    statement.bindAt(i++, clip.sourceAppName);
    statement.bindAt(i++, clip.text);
    statement.bindAt(i++, clip.rtfData);
    statement.bindAt(i++, clip.url);
    statement.bindAt(i++, clip.imagePath);
    statement.bindAt(i++, clip.thumbPath);
    statement.bindAt(i++, clip.ocrText);
    statement.bindAt(i++, clip.contentHash);
    statement.bindAt(i++, clip.pinned);
    statement.bindAt(i++, clip.groupID);
    statement.bindAt(i++, clip.dupCount);
    statement.bindAt(i++, clip.byteSize);
    statement.bindAt(i++, clip.htmlData);
}

const std::string& ClipRecord::columnList() {
    // A function-local static, built on the first call (initialization is thread-safe in C++11)
    // and shared afterwards, so the returned reference stays valid.
    static const std::string list = joinColumns(false);
    return list;
}

const std::string& ClipRecord::placeholders() {
    static const std::string list = joinColumns(true);
    return list;
}

std::vector<Clip> fetchClipRows(Statement& statement) {
    std::vector<Clip> clips;
    // Created lazily from the first row. With no rows, no record is built and the result is empty.
    std::optional<ClipRecord> record;
    while (statement.step()) {
        const Row row = statement.row();
        if (!record) {
            record.emplace(row);
        }
        clips.push_back(record->decode(row));
    }
    return clips;
}

}  // namespace quillark
