/*
 * Reads the current row of a compiled SQLite statement by index or by column name. Each read<T>
 * gives nullopt for NULL, with per-type checks keeping NULL apart from 0 or an empty blob; name
 * lookups use lowercased names cached on the PreparedStatement.
 */
#include "db/Row.h"

#include <sqlite3.h>

#include <strings.h>
#include <cctype>
#include <cmath>
#include <cstring>

#include "db/DatabaseError.h"
#include "db/PreparedStatement.h"

namespace quillark {

namespace {

std::string columnName(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_column_name(statement, index);
    return name ? name : "?";
}

std::string lowercase(const char* text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

bool Row::isNull(int index) const {
    requireIndex(index);
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int Row::columnCount() const {
    return sqlite3_column_count(statement_);
}

Row::Row(PreparedStatement& statement) : prepared_(&statement), statement_(statement.handle) {}

// Finds a column by name without regard to case, starting just after the column last found, so
// columns read in select order are each found on the first try; e.g. with columns a, b, c, after
// finding b the search starts at c.
int Row::findIndex(std::string_view column) const {
    auto& names = prepared_->columnNames;
    int count = columnCount();
    if (static_cast<int>(names.size()) != count) {
        // First lookup, or SQLite recompiled the statement after a schema change.
        names.clear();
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(statement_, i);
            names.push_back(lowercase(name ? name : ""));
        }
    }
    // A saved index at or past the end, e.g. 3 with three columns, starts the search over at the
    // first column.
    int i = nextIndex_ < count ? nextIndex_ : 0;
    for (int n = 0; n < count; ++n, ++i) {
        if (i == count) {
            i = 0;
        }
        const std::string& name = names[static_cast<std::size_t>(i)];
        // Sizes must match first; strncasecmp over that length then compares without case, so a
        // lookup of "Name" matches the stored "name".
        if (name.size() == column.size() &&
            (name == column || strncasecmp(name.data(), column.data(), column.size()) == 0)) {
            nextIndex_ = i + 1;
            return i;
        }
    }
    throw DatabaseError(SQLITE_RANGE, "No column named " + std::string(column));
}

void Row::requireIndex(int index) const {
    if (index < 0 || index >= columnCount()) {
        throw DatabaseError(SQLITE_RANGE, "No column at index " + std::to_string(index));
    }
}

void Row::throwNull(int index) const {
    throw DatabaseError(SQLITE_MISMATCH, "Column " + columnName(statement_, index) + " is NULL");
}

// Numbers read as 0 from NULL, so only a 0 needs the type check.
template <>
std::optional<std::int64_t> Row::read<std::int64_t>(int index) const {
    std::int64_t value = sqlite3_column_int64(statement_, index);
    if (value == 0 && sqlite3_column_type(statement_, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    return value;
}

template <>
std::optional<int> Row::read<int>(int index) const {
    int value = sqlite3_column_int(statement_, index);
    if (value == 0 && sqlite3_column_type(statement_, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    return value;
}

template <>
std::optional<double> Row::read<double>(int index) const {
    // A -0.0 also equals 0.0 and so gets the type check, but it is REAL, not NULL, and reads back
    // as a number.
    double value = sqlite3_column_double(statement_, index);
    if (value == 0.0 && sqlite3_column_type(statement_, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    return value;
}

template <>
std::optional<bool> Row::read<bool>(int index) const {
    // A REAL is tested as a double, so 0.5 reads as true where the integer conversion would
    // truncate it to 0; text and blobs go through the integer conversion.
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement_, index) != 0.0;
        default:
            return sqlite3_column_int64(statement_, index) != 0;
    }
}

template <>
std::optional<std::string> Row::read<std::string>(int index) const {
    // Only NULL reads as a null pointer here (an empty text is "").
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    if (!text) {
        return std::nullopt;
    }
    // The byte count is taken after the text call, so it measures the converted text, and embedded
    // NUL bytes are kept.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

template <>
std::optional<Blob> Row::read<Blob>(int index) const {
    auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
    if (!data) {
        // Both NULL and an empty blob give a null pointer.
        if (sqlite3_column_type(statement_, index) == SQLITE_NULL) {
            return std::nullopt;
        }
        return Blob();
    }
    return Blob(data, data + sqlite3_column_bytes(statement_, index));
}

template <>
std::optional<TimePoint> Row::read<TimePoint>(int index) const {
    int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_NULL) {
        return std::nullopt;
    }
    // Numbers count seconds and become whole milliseconds rounded down: 1.2345 gives 1234 ms and
    // -0.0005 gives -1 ms.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        double seconds = sqlite3_column_double(statement_, index);
        auto ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0));
        return TimePoint{std::chrono::milliseconds{ms}};
    }
    // Anything else, text or a blob, is read as text for parseDate; a value it cannot parse throws
    // with the text in the message.
    auto text = read<std::string>(index).value_or("");
    if (auto date = parseDate(text)) {
        return *date;
    }
    throw DatabaseError(SQLITE_MISMATCH,
                        "Column " + columnName(statement_, index) + " holds no date: " + text);
}

}  // namespace quillark
