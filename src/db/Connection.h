#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "db/Row.h"
#include "db/Statement.h"

struct sqlite3;

namespace quillark {

// One SQLite connection, used by one thread at a time (the pool hands it out
// inside a read or write). Compiled statements are cached by their SQL text.
class Connection {
  public:
    enum class Role { writer, reader };
    // What a writer does where the path names nothing (a reader always fails).
    enum class Missing { create, fail };
    using TableSet = std::set<std::string>;

    // Opens the file; the writer creates it (unless told not to) and puts it
    // in WAL mode, readers are query-only. Throws DatabaseError naming the
    // path when it cannot.
    Connection(const std::string& path, Role role, std::chrono::milliseconds busyTimeout,
               Missing missing = Missing::create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A statement for `sql`, compiled once per connection and reused.
    Statement prepare(std::string_view sql);

    // Runs one statement with bound arguments; returns the number of rows it changed.
    template <typename... Args>
    std::int64_t execute(std::string_view sql, const Args&... args) {
        return prepare(sql).bind(args...).run();
    }

    // Runs several statements without arguments (schema scripts); never for input.
    void executeScript(std::string_view sql);

    // Maps every result row with `map(const Row&)`.
    template <typename Map, typename... Args>
    auto fetchAll(std::string_view sql, Map&& map, const Args&... args)
        -> std::vector<std::invoke_result_t<Map&, const Row&>> {
        std::vector<std::invoke_result_t<Map&, const Row&>> result;
        Statement statement = prepare(sql);
        statement.bind(args...);
        while (statement.step()) {
            result.push_back(map(statement.row()));
        }
        return result;
    }

    // Maps the first result row, if any.
    template <typename Map, typename... Args>
    auto fetchOne(std::string_view sql, Map&& map, const Args&... args)
        -> std::optional<std::invoke_result_t<Map&, const Row&>> {
        Statement statement = prepare(sql);
        statement.bind(args...);
        if (!statement.step()) {
            return std::nullopt;
        }
        return map(statement.row());
    }

    // The first column of the first row; empty when there is no row or it is NULL.
    template <typename T, typename... Args>
    std::optional<T> fetchValue(std::string_view sql, const Args&... args) {
        Statement statement = prepare(sql);
        statement.bind(args...);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().get<std::optional<T>>(0);
    }

    // Row id of the latest successful INSERT on this connection.
    std::int64_t lastInsertRowId() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // Whether the file holds a table of that name: one a later build or
    // another program may not have made.
    bool hasTable(std::string_view name);
    // True inside BEGIN ... COMMIT.
    bool inTransaction() const;
    // True when SQLite could only open the file for reading (its mode or
    // owner forbade writing), whatever was asked.
    bool isReadOnly() const;
    Role role() const { return role_; }
    // The raw handle, for SQLite calls this layer does not wrap.
    sqlite3* handle() const { return db_; }

  private:
    friend class Statement;
    friend class DatabasePool;

    static int authorize(void* self, int action, const char* a, const char* b, const char* c,
                         const char* d);
    static int onCommit(void* self);
    static void onRollback(void* self);

    void configure(std::chrono::milliseconds busyTimeout);
    std::unique_ptr<PreparedStatement> compile(std::string_view sql, const char** tail);
    // Called by Statement around its first step: records what the statement touches.
    void willRun(PreparedStatement& prepared);
    void collectAuthorized(PreparedStatement* prepared);
    void giveBack(PreparedStatement& prepared);
    [[noreturn]] void fail(int result, std::string_view context = {}) const;

    // Read tracking, for observations: the tables read between begin and end.
    void beginTracking();
    TableSet endTracking();
    // The tables written by transactions committed since the last call (writer only).
    TableSet takeCommittedTables();

    sqlite3* db_ = nullptr;
    Role role_;
    std::string path_;
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>, TransparentHash,
                       std::equal_to<>>
        cache_;
    // Filled by the authorizer while SQLite compiles a statement.
    std::vector<std::string> authorizedReads_;
    std::vector<std::string> authorizedWrites_;
    bool tracking_ = false;
    TableSet trackedReads_;
    TableSet pendingWrites_;
    TableSet committedWrites_;
};

}  // namespace quillark
