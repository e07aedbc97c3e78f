#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quillark {

// A set of clip identifiers as one sorted array: a filter can allow most of a
// large history, and a hash set of that many nodes costs more to build than
// every lookup a search makes.
class IdSet {
  public:
    IdSet() = default;
    explicit IdSet(std::vector<std::int64_t> ids) : ids_(std::move(ids)) {
        // Identifiers usually come in rowid order, already sorted.
        if (!std::is_sorted(ids_.begin(), ids_.end())) {
            std::sort(ids_.begin(), ids_.end());
        }
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
    IdSet(std::initializer_list<std::int64_t> ids) : IdSet(std::vector<std::int64_t>(ids)) {}

    bool contains(std::int64_t id) const {
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }
    auto begin() const { return ids_.begin(); }
    auto end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

  private:
    std::vector<std::int64_t> ids_;
};

}  // namespace quillark
