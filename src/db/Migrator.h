#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "platform/Log.h"

namespace quillark {

class DatabasePool;

// Brings a database's schema up to date with named migrations, each applied
// once and recorded in the table "db_migrations" (column "identifier").
class Migrator {
  public:
    using Migration = std::function<void(Connection&)>;
    // Removes rows that other rows' data was derived from and that now refer
    // to nothing; returns how many rows it removed or cleared.
    using Cleanup = std::function<std::int64_t(Connection&)>;

    // Adds a migration under a unique identifier; migrations run in the order
    // they were added. An identifier given up by `retire` is refused.
    void registerMigration(std::string identifier, Migration migration);
    // An identifier that some build recorded for a migration this one does not
    // have: reusing it would make a database that holds it skip the new migration.
    void retire(std::string identifier);
    // Runs, in its own transaction, before the first migration a database still needs.
    void setCleanup(Cleanup cleanup) { cleanup_ = std::move(cleanup); }
    // Where the recorded identifiers this build lacks and the cleanup are told.
    void setLogger(const Logger& logger) { logger_ = &logger; }

    // Applies, in order, every registered migration not yet recorded, each in
    // its own transaction together with its record. Foreign keys are checked
    // at the end of each migration, before it commits: a reference that points
    // at nothing and was not there before fails the migration. The first
    // failure rolls its migration back and is thrown; the migrations before it
    // stay applied.
    void migrate(DatabasePool& pool) const;

    // The identifiers recorded in the database, in the order they were applied.
    static std::vector<std::string> appliedIdentifiers(DatabasePool& pool);

  private:
    bool isRegistered(const std::string& identifier) const;
    void logUnknown(const std::vector<std::string>& applied) const;

    std::vector<std::pair<std::string, Migration>> migrations_;
    std::vector<std::string> retired_;
    Cleanup cleanup_;
    const Logger* logger_ = nullptr;
};

}  // namespace quillark
