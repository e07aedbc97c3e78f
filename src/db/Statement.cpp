/*
 * Drives one SQLite prepared statement through bind, step and reset, and gives a borrowed one back
 * to the connection when destroyed. Every bind and the first step set the dirty flag, so reset
 * calls sqlite3_reset and sqlite3_clear_bindings only when something happened since the last
 * rewind. Each step lets the connection collect what the statement touches, and any result code
 * other than OK, ROW or DONE goes to the connection's fail. An owned statement is not given back;
 * its unique_ptr destroys the PreparedStatement, which finalizes the handle.
 */
#include "db/Statement.h"

#include <sqlite3.h>

#include "db/Connection.h"
#include "db/DatabaseError.h"

namespace quillark {

PreparedStatement::~PreparedStatement() {
    sqlite3_finalize(handle);
}

Statement::Statement(Connection& connection, PreparedStatement& prepared,
                     std::unique_ptr<PreparedStatement> owned)
    : connection_(&connection), prepared_(&prepared), owned_(std::move(owned)) {}

// The moved-from object gets a null prepared_, which its destructor checks, so only the new object
// rewinds and gives back the statement.
Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      prepared_(other.prepared_),
      owned_(std::move(other.owned_)),
      started_(other.started_),
      dirty_(other.dirty_) {
    other.prepared_ = nullptr;
}

Statement::~Statement() {
    if (!prepared_) {
        return;
    }
    // Rewinding before the give-back means the next borrower finds no leftover bindings or
    // half-read results.
    reset();
    if (!owned_) {
        connection_->giveBack(*prepared_);
    }
}

bool Statement::step() {
    // Only the first step after a rewind announces the run to the connection; reset clears
    // started_, so the next run announces itself again.
    if (!started_) {
        connection_->willRun(*prepared_);
        started_ = true;
        dirty_ = true;
    }
    int result = sqlite3_step(prepared_->handle);
    // SQLite recompiles a statement whose schema changed; keep what it touches current.
    connection_->collectAuthorized(prepared_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    connection_->fail(result);
}

std::int64_t Statement::run() {
    while (step()) {
    }
    // Steps until SQLITE_DONE, discarding any rows; the count comes from the connection's most
    // recently completed insert, update or delete.
    return sqlite3_changes64(connection_->handle());
}

void Statement::reset() {
    // Skipped when nothing was bound or stepped since the last rewind, so destroying an unused
    // statement costs no SQLite calls.
    if (!dirty_) {
        return;
    }
    sqlite3_reset(prepared_->handle);
    sqlite3_clear_bindings(prepared_->handle);
    started_ = false;
    dirty_ = false;
}

void Statement::requireArgumentCount(int count) const {
    int expected = sqlite3_bind_parameter_count(prepared_->handle);
    if (count != expected) {
        // The message carries both counts and the statement's SQL text, e.g. "Statement takes 2
        // arguments, got 3: …".
        throw DatabaseError(SQLITE_RANGE, "Statement takes " + std::to_string(expected) +
                                              " arguments, got " + std::to_string(count) + ": " +
                                              sqlite3_sql(prepared_->handle));
    }
}

void Statement::bindNull(int index) {
    dirty_ = true;
    check(sqlite3_bind_null(prepared_->handle, index));
}

void Statement::bindInt64(int index, std::int64_t value) {
    dirty_ = true;
    check(sqlite3_bind_int64(prepared_->handle, index, value));
}

void Statement::bindDouble(int index, double value) {
    dirty_ = true;
    check(sqlite3_bind_double(prepared_->handle, index, value));
}

void Statement::bindText(int index, std::string_view value) {
    dirty_ = true;
    // A null pointer would bind NULL; an empty text must stay an empty text.
    const char* data = value.data() ? value.data() : "";
    check(sqlite3_bind_text64(prepared_->handle, index, data, value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void Statement::bindBlob(int index, std::span<const std::uint8_t> value) {
    dirty_ = true;
    if (value.empty()) {
        // An empty blob, not NULL.
        check(sqlite3_bind_zeroblob(prepared_->handle, index, 0));
        return;
    }
    check(sqlite3_bind_blob64(prepared_->handle, index, value.data(), value.size(),
                              SQLITE_TRANSIENT));
}

void Statement::check(int result) {
    if (result != SQLITE_OK) {
        connection_->fail(result);
    }
}

}  // namespace quillark
