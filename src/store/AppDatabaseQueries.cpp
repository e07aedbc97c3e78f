// The listing queries over "clips": fetch by id, plain listing, source applications.
#include <algorithm>
#include <unordered_map>
#include <variant>

#include "store/AppDatabase.h"
#include "store/ClipRecord.h"

namespace quillark {

int bindArguments(Statement& statement, const std::vector<SqlArgument>& arguments, int first) {
    int index = first;
    for (const SqlArgument& argument : arguments) {
        std::visit([&](const auto& value) { statement.bindAt(index, value); }, argument);
        ++index;
    }
    return index;
}

std::vector<Clip> AppDatabase::fetchClips(Connection& db, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return {};
    }
    // One statement whatever the number of ids: the list is one JSON argument.
    Statement statement =
        db.prepare("SELECT * FROM clips WHERE id IN (SELECT value FROM json_each(?))");
    statement.bind(idListArgument(ids));
    return fetchClipRows(statement);
}

std::string AppDatabase::plainListingSQL(const ClipFilter& filter, ClipSort sort) {
    return "SELECT * FROM clips " + filter.sqlConditions().whereClause() + "\nORDER BY " +
           std::string(orderClause(sort)) + "\nLIMIT ?";
}

std::vector<Clip> AppDatabase::plainListing(Connection& db, const ClipFilter& filter, ClipSort sort,
                                            std::int64_t limit) {
    const SqlConditions conditions = filter.sqlConditions();
    if (sort == ClipSort::timesCopied) {
        return rankedListing(db, conditions, sort, limit);
    }
    Statement statement = db.prepare(plainListingSQL(filter, sort));
    const int next = bindArguments(statement, conditions.arguments);
    statement.bindAt(next, limit);
    return fetchClipRows(statement);
}

std::vector<Clip> AppDatabase::rankedListing(Connection& db, const SqlConditions& conditions,
                                             ClipSort sort, std::int64_t limit) {
    // No index serves this order, so every row is sorted: sorting identifiers
    // alone and then fetching the best keeps whole rows out of the sorter.
    Statement statement = db.prepare("SELECT id FROM clips " + conditions.whereClause() +
                                     "\nORDER BY " + std::string(orderClause(sort)) + "\nLIMIT ?");
    const int next = bindArguments(statement, conditions.arguments);
    statement.bindAt(next, limit);
    std::vector<std::int64_t> ids;
    while (statement.step()) {
        ids.push_back(statement.row().get<std::int64_t>(0));
    }
    std::vector<Clip> fetched = fetchClips(db, ids);
    std::unordered_map<std::int64_t, std::size_t> positions;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        positions.emplace(ids[i], i);
    }
    std::sort(fetched.begin(), fetched.end(), [&](const Clip& a, const Clip& b) {
        return positions.at(*a.id) < positions.at(*b.id);
    });
    return fetched;
}

std::vector<SourceApp> AppDatabase::sourceApps(Connection& db) {
    return db.fetchAll(
        "SELECT bundle_id AS bundleID, MAX(name) AS name FROM source_app_counts\n"
        "GROUP BY bundle_id\n"
        "ORDER BY SUM(clip_count) DESC, bundle_id",
        [](const Row& row) {
            return SourceApp{row.get<std::string>("bundleID"),
                             row.get<std::optional<std::string>>("name")};
        });
}

}  // namespace quillark
