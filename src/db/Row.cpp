#include "db/Row.h"

#include <sqlite3.h>

#include <strings.h>
#include <cmath>
#include <cstring>

#include "db/DatabaseError.h"

namespace quillark {

namespace {

std::string columnName(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_column_name(statement, index);
    return name ? name : "?";
}

}  // namespace

bool Row::isNull(int index) const {
    if (index < 0 || index >= columnCount()) {
        throw DatabaseError(SQLITE_RANGE, "No column at index " + std::to_string(index));
    }
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int Row::columnCount() const {
    return sqlite3_column_count(statement_);
}

int Row::indexOf(std::string_view column) const {
    int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_, i);
        if (name && std::strlen(name) == column.size() &&
            strncasecmp(name, column.data(), column.size()) == 0) {
            return i;
        }
    }
    throw DatabaseError(SQLITE_RANGE, "No column named " + std::string(column));
}

void Row::requireValue(int index) const {
    if (isNull(index)) {
        throw DatabaseError(SQLITE_MISMATCH,
                            "Column " + columnName(statement_, index) + " is NULL");
    }
}

template <>
std::int64_t Row::read<std::int64_t>(int index) const {
    requireValue(index);
    return sqlite3_column_int64(statement_, index);
}

template <>
int Row::read<int>(int index) const {
    requireValue(index);
    return sqlite3_column_int(statement_, index);
}

template <>
double Row::read<double>(int index) const {
    requireValue(index);
    return sqlite3_column_double(statement_, index);
}

template <>
bool Row::read<bool>(int index) const {
    requireValue(index);
    if (sqlite3_column_type(statement_, index) == SQLITE_FLOAT) {
        return sqlite3_column_double(statement_, index) != 0.0;
    }
    return sqlite3_column_int64(statement_, index) != 0;
}

template <>
std::string Row::read<std::string>(int index) const {
    requireValue(index);
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    int size = sqlite3_column_bytes(statement_, index);
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

template <>
Blob Row::read<Blob>(int index) const {
    requireValue(index);
    auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
    int size = sqlite3_column_bytes(statement_, index);
    return data ? Blob(data, data + size) : Blob();
}

template <>
TimePoint Row::read<TimePoint>(int index) const {
    requireValue(index);
    int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        double seconds = sqlite3_column_double(statement_, index);
        auto ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0));
        return TimePoint{std::chrono::milliseconds{ms}};
    }
    auto text = read<std::string>(index);
    if (auto date = parseDate(text)) {
        return *date;
    }
    throw DatabaseError(SQLITE_MISMATCH,
                        "Column " + columnName(statement_, index) + " holds no date: " + text);
}

}  // namespace quillark
