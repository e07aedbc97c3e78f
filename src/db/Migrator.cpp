#include "db/Migrator.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "db/DatabaseError.h"
#include "db/DatabasePool.h"

namespace quillark {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS db_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

void applyOne(Connection& c, const std::string& identifier, const Migrator::Migration& migration) {
    c.execute("BEGIN IMMEDIATE");
    if (c.fetchValue<std::int64_t>("SELECT 1 FROM db_migrations WHERE identifier = ?",
                                   identifier)) {
        c.execute("COMMIT");  // another process got here first
        return;
    }
    migration(c);
    auto violations = c.fetchAll("PRAGMA foreign_key_check",
                                 [](const Row& row) { return row.get<std::string>(0); });
    if (!violations.empty()) {
        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                            "FOREIGN KEY constraint failed in table " + violations.front());
    }
    c.execute("INSERT INTO db_migrations (identifier) VALUES (?)", identifier);
    c.execute("COMMIT");
}

}  // namespace

void Migrator::registerMigration(std::string identifier, Migration migration) {
    for (const auto& [existing, _] : migrations_) {
        if (existing == identifier) {
            throw std::invalid_argument("Migration registered twice: " + identifier);
        }
    }
    migrations_.emplace_back(std::move(identifier), std::move(migration));
}

void Migrator::migrate(DatabasePool& pool) const {
    auto applied = appliedIdentifiers(pool);
    for (const auto& [identifier, migration] : migrations_) {
        if (std::find(applied.begin(), applied.end(), identifier) != applied.end()) {
            continue;
        }
        pool.writeWithoutTransaction([&](Connection& c) {
            // Checked once at the end instead, so a migration may rebuild tables.
            c.execute("PRAGMA foreign_keys = OFF");
            try {
                applyOne(c, identifier, migration);
            } catch (...) {
                if (c.inTransaction()) {
                    c.execute("ROLLBACK");
                }
                c.execute("PRAGMA foreign_keys = ON");
                throw;
            }
            c.execute("PRAGMA foreign_keys = ON");
        });
    }
}

std::vector<std::string> Migrator::appliedIdentifiers(DatabasePool& pool) {
    // Read first: with nothing left to migrate, opening needs no write lock,
    // which another program (a backup, a sync client) may hold for long.
    auto applied = pool.read([](Connection& c) -> std::optional<std::vector<std::string>> {
        if (!c.fetchValue<std::int64_t>(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'db_migrations'")) {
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
