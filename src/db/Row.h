#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    // The named column's value; throws DatabaseError when there is no such
    // column, or when it is NULL or undecodable and T is not optional.
    template <typename T>
    T get(std::string_view column) const {
        return get<T>(indexOf(column));
    }

    // The same by zero-based column index.
    template <typename T>
    T get(int index) const {
        if constexpr (detail::IsOptional<T>::value) {
            if (isNull(index)) {
                return std::nullopt;
            }
            return read<typename T::value_type>(index);
        } else {
            return read<T>(index);
        }
    }

    bool isNull(std::string_view column) const { return isNull(indexOf(column)); }
    bool isNull(int index) const;
    int columnCount() const;
    // Zero-based index of the named column (case-insensitive); throws DatabaseError when absent.
    int indexOf(std::string_view column) const;

  private:
    template <typename T>
    T read(int index) const;

    void requireValue(int index) const;

    sqlite3_stmt* statement_;
};

template <>
std::int64_t Row::read<std::int64_t>(int index) const;
template <>
int Row::read<int>(int index) const;
template <>
double Row::read<double>(int index) const;
template <>
bool Row::read<bool>(int index) const;
template <>
std::string Row::read<std::string>(int index) const;
template <>
Blob Row::read<Blob>(int index) const;
template <>
TimePoint Row::read<TimePoint>(int index) const;

}  // namespace quillark
