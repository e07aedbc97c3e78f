#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "db/PreparedStatement.h"
#include "db/Row.h"
#include "db/Values.h"

struct sqlite3_stmt;

namespace quillark {

class Connection;

namespace detail {
template <typename T>
struct IsVariant : std::false_type {};
template <typename... T>
struct IsVariant<std::variant<T...>> : std::true_type {};
}  // namespace detail

// One use of a prepared statement, borrowed from the connection's cache and
// given back (rewound, bindings cleared) when destroyed. Arguments are always
// bound, never spliced into SQL. Must not outlive its connection.
// Argument types: integers, bool (0/1), double, text (std::string,
// std::string_view, const char*), Blob or std::span<const std::uint8_t>,
// TimePoint (stored date text), std::nullopt / nullptr (NULL), and std::optional
// or std::variant of any of these.
class Statement {
  public:
    Statement(Connection& connection, PreparedStatement& prepared,
              std::unique_ptr<PreparedStatement> owned);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Rewinds, then binds `args` to parameters 1..n in order (earlier bindings are cleared).
    template <typename... Args>
    Statement& bind(const Args&... args) {
        reset();
        requireArgumentCount(static_cast<int>(sizeof...(Args)));
        int index = 0;
        (bindAt(++index, args), ...);
        return *this;
    }

    // Rewinds, then binds a list built at run time (e.g. a vector of std::variant
    // of argument types) to parameters 1..n.
    template <typename T>
    Statement& bindAll(const std::vector<T>& arguments) {
        reset();
        requireArgumentCount(static_cast<int>(arguments.size()));
        int index = 0;
        for (const auto& argument : arguments) {
            bindAt(++index, argument);
        }
        return *this;
    }

    // Binds one argument at a one-based parameter index.
    template <typename T>
    void bindAt(int index, const T& value) {
        using V = std::decay_t<T>;
        if constexpr (detail::IsVariant<V>::value) {
            std::visit([this, index](const auto& alternative) { bindAt(index, alternative); },
                       value);
        } else if constexpr (detail::IsOptional<V>::value) {
            if (value) {
                bindAt(index, *value);
            } else {
                bindNull(index);
            }
        } else if constexpr (std::is_same_v<V, std::nullopt_t> ||
                             std::is_same_v<V, std::nullptr_t>) {
            bindNull(index);
        } else if constexpr (std::is_same_v<V, bool>) {
            bindInt64(index, value ? 1 : 0);
        } else if constexpr (std::is_integral_v<V>) {
            bindInt64(index, static_cast<std::int64_t>(value));
        } else if constexpr (std::is_floating_point_v<V>) {
            bindDouble(index, static_cast<double>(value));
        } else if constexpr (std::is_same_v<V, TimePoint>) {
            bindText(index, formatDate(value));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            bindText(index, std::string_view(value));
        } else if constexpr (std::is_convertible_v<const T&, std::span<const std::uint8_t>>) {
            bindBlob(index, std::span<const std::uint8_t>(value));
        } else {
            static_assert(sizeof(V) == 0, "this type cannot be bound as an SQL argument");
        }
    }

    // Runs to the next row; true when one is ready in row(). Throws DatabaseError.
    bool step();
    // The current row (valid until the next step).
    Row row() const { return Row(*prepared_); }
    // Steps to the end, for statements without result rows; returns the rows changed.
    std::int64_t run();
    // Rewinds and clears the bindings, for another run.
    void reset();

  private:
    void requireArgumentCount(int count) const;
    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);
    void bindBlob(int index, std::span<const std::uint8_t> value);
    void check(int result);

    Connection* connection_;
    PreparedStatement* prepared_;
    std::unique_ptr<PreparedStatement> owned_;
    bool started_ = false;
    bool dirty_ = false;  // stepped or bound since the last rewind
};

}  // namespace quillark
