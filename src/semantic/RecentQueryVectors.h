#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "semantic/EmbeddingProvider.h"

namespace quillark {

// The vectors of the last few search queries, so retyping one (or stepping
// back with the delete key) costs no pass. Not synchronised.
class RecentQueryVectors {
  public:
    static constexpr std::size_t capacity = 8;

    // The query's vector, which becomes the most recent; none if not kept.
    std::optional<EmbeddingVector> find(const std::string& query);
    // Keeps the vector as the most recent, dropping the oldest beyond capacity.
    void remember(const std::string& query, EmbeddingVector vector);
    void clear() { entries_.clear(); }

  private:
    std::deque<std::pair<std::string, EmbeddingVector>> entries_;  // most recent first
};

}  // namespace quillark
