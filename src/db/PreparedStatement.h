#pragma once

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace quillark {

// A compiled statement with what it touches: the tables it reads and writes
// (trigger bodies included), taken from SQLite's authorizer when it was
// compiled. Owned by its connection's cache, or by one Statement when the cached
// one was busy.
struct PreparedStatement {
    PreparedStatement() = default;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

    sqlite3_stmt* handle = nullptr;
    std::vector<std::string> readTables;
    std::vector<std::string> writtenTables;
    bool inUse = false;
    // Result column names, lowercased, filled on the first lookup by name.
    std::vector<std::string> columnNames;
};

}  // namespace quillark
