#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"

namespace quillark {

class DatabasePool;

// Brings a database's schema up to date with named migrations, each applied
// once and recorded in the table "db_migrations" (column "identifier").
class Migrator {
  public:
    using Migration = std::function<void(Connection&)>;

    // Adds a migration under a unique identifier; migrations run in the order they were added.
    void registerMigration(std::string identifier, Migration migration);

    // Applies, in order, every registered migration not yet recorded, each in its
    // own transaction together with its record. Foreign keys are checked at the
    // end of each migration, before it commits. The first failure rolls its
    // migration back and is thrown; the migrations before it stay applied.
    void migrate(DatabasePool& pool) const;

    // The identifiers recorded in the database, in the order they were applied.
    static std::vector<std::string> appliedIdentifiers(DatabasePool& pool);

  private:
    std::vector<std::pair<std::string, Migration>> migrations_;
};

}  // namespace quillark
