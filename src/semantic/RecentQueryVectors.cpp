/*
 * Keeps the most recent query vectors, newest first. find and remember both match by exact query
 * text and move the match to the front. remember drops the last entry once the list grows past
 * capacity, so the least recently used query goes first.
 */
#include "semantic/RecentQueryVectors.h"

#include <algorithm>

namespace quillark {

std::optional<EmbeddingVector> RecentQueryVectors::find(const std::string& query) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.first == query; });
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // The entry is moved out before erase, which invalidates found; the vector returned is copied
    // from the new front.
    auto entry = std::move(*found);
    entries_.erase(found);
    entries_.push_front(std::move(entry));
    return entries_.front().second;
}

void RecentQueryVectors::remember(const std::string& query, EmbeddingVector vector) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.first == query; });
    // Removing the earlier entry first keeps each query at most once, so remembering it again does
    // not use up capacity.
    if (found != entries_.end()) {
        entries_.erase(found);
    }
    entries_.emplace_front(query, std::move(vector));
    if (entries_.size() > capacity) {
        entries_.pop_back();
    }
}

}  // namespace quillark
