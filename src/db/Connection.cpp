#include "db/Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "db/DatabaseError.h"

namespace quillark {

namespace {

std::string lowercase(const char* name) {
    std::string result(name);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

void addOnce(std::vector<std::string>& list, std::string name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.push_back(std::move(name));
    }
}

// SQLite counts every allocation under one process-wide mutex unless told not
// to, and then two readers working at once mostly wait for each other. The
// switch only takes before the library initialises, which the first open does.
void configureLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Connection::Connection(const std::string& path, Role role, std::chrono::milliseconds busyTimeout,
                       Missing missing)
    : role_(role), path_(path) {
    configureLibraryOnce();
    // A link put at the path would send our writes into someone else's file.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (role == Role::writer && missing == Missing::create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        int code = db_ ? sqlite3_extended_errcode(db_) : result;
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close_v2(db_);
        throw DatabaseError(code, "Cannot open the database at " + path + ": " + message);
    }
    try {
        configure(busyTimeout);
    } catch (const DatabaseError& e) {
        cache_.clear();
        sqlite3_close_v2(db_);
        throw DatabaseError(e.extendedCode(),
                            "Cannot open the database at " + path + ": " + e.what());
    }
}

Connection::~Connection() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Connection::configure(std::chrono::milliseconds busyTimeout) {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    sqlite3_set_authorizer(db_, &Connection::authorize, this);
    if (role_ == Role::writer) {
        sqlite3_commit_hook(db_, &Connection::onCommit, this);
        sqlite3_rollback_hook(db_, &Connection::onRollback, this);
        // The first read of the file: a file that is no database fails here.
        auto mode = fetchValue<std::string>("PRAGMA journal_mode = WAL");
        if (mode != "wal") {
            throw DatabaseError(SQLITE_ERROR, "the database cannot use write-ahead logging");
        }
        execute("PRAGMA synchronous = NORMAL");
    } else {
        execute("PRAGMA query_only = 1");
        // Each reader keeps what it read for the next read, up to this much, for
        // as long as the application runs: five of them at 32 MB held 150 MB
        // more after a few searches of a large history. Measured at a million
        // clips, a word in a third of them ranks no faster with 32 MB than with
        // 8 (scoring every match bounds it, not reading them), and a rare word
        // in 8 ms against 20 ms with SQLite's 2 MB default.
        execute("PRAGMA cache_size = -8192");
    }
    execute("PRAGMA foreign_keys = ON");
    fetchValue<std::int64_t>("SELECT count(*) FROM sqlite_master");
}

bool Connection::isReadOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

Statement Connection::prepare(std::string_view sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        if (!found->second->inUse) {
            found->second->inUse = true;
            return Statement(*this, *found->second, nullptr);
        }
        // The cached one is running (the same SQL nested in its own loop): use a fresh one.
        auto owned = compile(sql, nullptr);
        PreparedStatement& prepared = *owned;
        return Statement(*this, prepared, std::move(owned));
    }
    auto compiled = compile(sql, nullptr);
    PreparedStatement& prepared = *compiled;
    prepared.inUse = true;
    cache_.emplace(std::string(sql), std::move(compiled));
    return Statement(*this, prepared, nullptr);
}

void Connection::executeScript(std::string_view sql) {
    while (!sql.empty()) {
        const char* tail = nullptr;
        auto compiled = compile(sql, &tail);
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
        if (!compiled->handle) {
            continue;  // only whitespace or comments were left
        }
        PreparedStatement& prepared = *compiled;
        Statement(*this, prepared, std::move(compiled)).run();
    }
}

std::unique_ptr<PreparedStatement> Connection::compile(std::string_view sql, const char** tail) {
    authorizedReads_.clear();
    authorizedWrites_.clear();
    auto prepared = std::make_unique<PreparedStatement>();
    int result = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    tail ? 0 : SQLITE_PREPARE_PERSISTENT, &prepared->handle, tail);
    if (result != SQLITE_OK) {
        fail(result, sql);
    }
    if (!prepared->handle && !tail) {
        throw DatabaseError(SQLITE_MISUSE, "Empty statement");
    }
    prepared->readTables = std::move(authorizedReads_);
    prepared->writtenTables = std::move(authorizedWrites_);
    authorizedReads_.clear();
    authorizedWrites_.clear();
    return prepared;
}

void Connection::willRun(PreparedStatement& prepared) {
    if (tracking_) {
        trackedReads_.insert(prepared.readTables.begin(), prepared.readTables.end());
    }
    if (role_ == Role::writer) {
        pendingWrites_.insert(prepared.writtenTables.begin(), prepared.writtenTables.end());
    }
}

void Connection::collectAuthorized(PreparedStatement* prepared) {
    if (authorizedReads_.empty() && authorizedWrites_.empty()) {
        return;
    }
    for (auto& name : authorizedReads_) {
        addOnce(prepared->readTables, name);
    }
    for (auto& name : authorizedWrites_) {
        addOnce(prepared->writtenTables, name);
    }
    authorizedReads_.clear();
    authorizedWrites_.clear();
    prepared->columnNames.clear();  // recompiled: its columns may have changed
    willRun(*prepared);
}

void Connection::giveBack(PreparedStatement& prepared) {
    prepared.inUse = false;
}

void Connection::fail(int result, std::string_view context) const {
    int code = sqlite3_extended_errcode(db_);
    if ((code & 0xff) != (result & 0xff)) {
        code = result;
    }
    std::string message = sqlite3_errmsg(db_);
    if (!context.empty()) {
        message += " (in: " + std::string(context) + ")";
    }
    throw DatabaseError(code, message, sqlite3_system_errno(db_));
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

bool Connection::hasTable(std::string_view name) {
    return fetchValue<std::int64_t>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                    name)
        .has_value();
}

bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::beginTracking() {
    tracking_ = true;
    trackedReads_.clear();
}

Connection::TableSet Connection::endTracking() {
    tracking_ = false;
    return std::move(trackedReads_);
}

Connection::TableSet Connection::takeCommittedTables() {
    TableSet tables;
    tables.swap(committedWrites_);
    return tables;
}

int Connection::authorize(void* self, int action, const char* a, const char*, const char*,
                          const char*) {
    auto* connection = static_cast<Connection*>(self);
    switch (action) {
        case SQLITE_READ:
            if (a) {
                addOnce(connection->authorizedReads_, lowercase(a));
            }
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (a) {
                addOnce(connection->authorizedWrites_, lowercase(a));
            }
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

int Connection::onCommit(void* self) {
    auto* connection = static_cast<Connection*>(self);
    connection->committedWrites_.merge(connection->pendingWrites_);
    connection->pendingWrites_.clear();
    return 0;
}

void Connection::onRollback(void* self) {
    static_cast<Connection*>(self)->pendingWrites_.clear();
}

}  // namespace quillark
