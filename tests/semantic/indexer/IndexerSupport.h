#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "search/VectorIndex.h"
#include "store/AppDatabase.h"

namespace quillark::test {

// Clip id -> dimension of its stored vector of the current revision.
inline std::map<std::int64_t, std::int64_t> storedDims(AppDatabase& database) {
    return database.writer().read([](Connection& db) {
        std::map<std::int64_t, std::int64_t> dims;
        const auto rows = db.fetchAll(
            "SELECT clip_id, dim FROM embeddings WHERE model_rev = ?",
            [](const Row& row) {
                return std::pair{row.get<std::int64_t>(0), row.get<std::int64_t>(1)};
            },
            std::string(VectorIndex::modelRevision));
        for (const auto& [id, dim] : rows) {
            dims[id] = dim;
        }
        return dims;
    });
}

}  // namespace quillark::test
