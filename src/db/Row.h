#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "db/PreparedStatement.h"
#include "db/Values.h"

struct sqlite3_stmt;

namespace quillark {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The current result row of a statement: a view that is valid until the
// statement steps again. Columns are read by name so mappings do not depend on
// column order. Supported types: std::int64_t, int, double, bool (non-zero is
// true), std::string, Blob, TimePoint (stored date text, or a number of
// seconds since 1970), and std::optional of each (NULL reads as empty).
class Row {
  public:
    explicit Row(PreparedStatement& statement);

    // The named column's value; throws DatabaseError when there is no such
    // column, or when it is NULL or undecodable and T is not optional.
    template <typename T>
    T get(std::string_view column) const {
        return valueAt<T>(indexOf(column));
    }

    // The same by zero-based column index.
    template <typename T>
    T get(int index) const {
        requireIndex(index);
        return valueAt<T>(index);
    }

    bool isNull(std::string_view column) const { return isNull(indexOf(column)); }
    bool isNull(int index) const;
    int columnCount() const;
    // Zero-based index of the named column (case-insensitive); throws DatabaseError when absent.
    int indexOf(std::string_view column) const {
        // Mappings mostly read columns in order: try the one after the last found.
        const auto& names = prepared_->columnNames;
        if (nextIndex_ < static_cast<int>(names.size()) &&
            names[static_cast<std::size_t>(nextIndex_)] == column) {
            return nextIndex_++;
        }
        return findIndex(column);
    }

  private:
    template <typename T>
    T valueAt(int index) const {
        if constexpr (detail::IsOptional<T>::value) {
            return read<typename T::value_type>(index);
        } else {
            auto value = read<T>(index);
            if (!value) {
                throwNull(index);
            }
            return std::move(*value);
        }
    }

    int findIndex(std::string_view column) const;
    // The value, or empty for NULL; throws DatabaseError when it cannot be decoded.
    template <typename T>
    std::optional<T> read(int index) const;

    void requireIndex(int index) const;
    [[noreturn]] void throwNull(int index) const;

    PreparedStatement* prepared_;
    sqlite3_stmt* statement_;
    // Where the next lookup by name starts: mappings read columns in order.
    mutable int nextIndex_ = 0;
};

template <>
std::optional<std::int64_t> Row::read<std::int64_t>(int index) const;
template <>
std::optional<int> Row::read<int>(int index) const;
template <>
std::optional<double> Row::read<double>(int index) const;
template <>
std::optional<bool> Row::read<bool>(int index) const;
template <>
std::optional<std::string> Row::read<std::string>(int index) const;
template <>
std::optional<Blob> Row::read<Blob>(int index) const;
template <>
std::optional<TimePoint> Row::read<TimePoint>(int index) const;

}  // namespace quillark
