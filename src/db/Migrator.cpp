#include "db/Migrator.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"

namespace quillark {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS db_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

// Each reference that points at nothing, by its table, row and constraint,
// with how often it occurs (a table without row ids reports none).
using Violations = std::map<std::string, std::int64_t>;

Violations foreignKeyViolations(Connection& c) {
    Violations found;
    const auto keys = c.fetchAll("PRAGMA foreign_key_check", [](const Row& row) {
        const auto rowid = row.get<std::optional<std::int64_t>>(1);
        return row.get<std::string>(0) + '\x1f' + (rowid ? std::to_string(*rowid) : "") + '\x1f' +
               row.get<std::string>(2) + '\x1f' + std::to_string(row.get<std::int64_t>(3));
    });
    for (const std::string& key : keys) {
        ++found[key];
    }
    return found;
}

// Throws for the first violation that `before` did not hold: those are the
// migration's own; the ones another program left behind are not its fault.
void checkNoneAdded(const Violations& before, const Violations& after) {
    for (const auto& [key, count] : after) {
        const auto old = before.find(key);
        if (old == before.end() || old->second < count) {
            throw DatabaseError(
                SQLITE_CONSTRAINT_FOREIGNKEY,
                "FOREIGN KEY constraint failed in table " + key.substr(0, key.find('\x1f')));
        }
    }
}

// Returns the violations at the end of the migration, the next one's baseline.
Violations applyOne(Connection& c, const std::string& identifier,
                    const Migrator::Migration& migration, const Violations& before) {
    c.execute("BEGIN IMMEDIATE");
    if (c.fetchValue<std::int64_t>("SELECT 1 FROM db_migrations WHERE identifier = ?",
                                   identifier)) {
        c.execute("COMMIT");  // another process got here first
        return before;
    }
    migration(c);
    Violations after = foreignKeyViolations(c);
    checkNoneAdded(before, after);
    c.execute("INSERT INTO db_migrations (identifier) VALUES (?)", identifier);
    c.execute("COMMIT");
    return after;
}

// Runs `work` with foreign keys off (checked at the end instead, so a
// migration may rebuild tables), rolling back and restoring them on failure.
template <typename Work>
auto withoutForeignKeys(Connection& c, Work&& work) {
    c.execute("PRAGMA foreign_keys = OFF");
    try {
        auto result = work();
        c.execute("PRAGMA foreign_keys = ON");
        return result;
    } catch (...) {
        if (c.inTransaction()) {
            c.execute("ROLLBACK");
        }
        c.execute("PRAGMA foreign_keys = ON");
        throw;
    }
}

}  // namespace

void Migrator::registerMigration(std::string identifier, Migration migration) {
    if (isRegistered(identifier) ||
        std::find(retired_.begin(), retired_.end(), identifier) != retired_.end()) {
        throw std::invalid_argument("Migration identifier already used: " + identifier);
    }
    migrations_.emplace_back(std::move(identifier), std::move(migration));
}

void Migrator::retire(std::string identifier) {
    if (isRegistered(identifier)) {
        throw std::invalid_argument("Migration identifier already used: " + identifier);
    }
    retired_.push_back(std::move(identifier));
}

bool Migrator::isRegistered(const std::string& identifier) const {
    return std::any_of(migrations_.begin(), migrations_.end(),
                       [&](const auto& migration) { return migration.first == identifier; });
}

void Migrator::logUnknown(const std::vector<std::string>& applied) const {
    if (logger_ == nullptr) {
        return;
    }
    for (const std::string& identifier : applied) {
        if (!isRegistered(identifier)) {
            logger_->error(
                "The database records the migration %{public}s, which this build does not have",
                {identifier});
        }
    }
}

void Migrator::migrate(DatabasePool& pool) const {
    const auto applied = appliedIdentifiers(pool);
    logUnknown(applied);
    std::vector<const std::pair<std::string, Migration>*> pending;
    for (const auto& migration : migrations_) {
        if (std::find(applied.begin(), applied.end(), migration.first) == applied.end()) {
            pending.push_back(&migration);
        }
    }
    if (pending.empty()) {
        return;
    }
    Violations violations = pool.writeWithoutTransaction([&](Connection& c) {
        return withoutForeignKeys(c, [&] {
            c.execute("BEGIN IMMEDIATE");
            const std::int64_t removed = cleanup_ ? cleanup_(c) : 0;
            Violations before = foreignKeyViolations(c);
            c.execute("COMMIT");
            if (removed > 0 && logger_ != nullptr) {
                logger_->info(
                    "Removed %lld rows of derived data that referred to nothing before updating "
                    "the database",
                    {removed});
            }
            return before;
        });
    });
    for (const auto* migration : pending) {
        violations = pool.writeWithoutTransaction([&](Connection& c) {
            return withoutForeignKeys(
                c, [&] { return applyOne(c, migration->first, migration->second, violations); });
        });
    }
}

std::vector<std::string> Migrator::appliedIdentifiers(DatabasePool& pool) {
    // Read first: with nothing left to migrate, opening needs no write lock,
    // which another program (a backup, a sync client) may hold for long.
    auto applied = pool.read([](Connection& c) -> std::optional<std::vector<std::string>> {
        if (!c.hasTable("db_migrations")) {
            return std::nullopt;
        }
        return c.fetchAll("SELECT identifier FROM db_migrations ORDER BY rowid",
                          [](const Row& row) { return row.get<std::string>(0); });
    });
    if (applied) {
        return std::move(*applied);
    }
    return pool.write([](Connection& c) {
        c.execute(kCreateTable);
        return c.fetchAll("SELECT identifier FROM db_migrations ORDER BY rowid",
                          [](const Row& row) { return row.get<std::string>(0); });
    });
}

}  // namespace quillark
