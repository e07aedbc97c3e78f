/*
 * Gives each ClipSort a raw string, parses that string back by trying the three sorts through
 * rawValue, and names the ORDER BY text of each sort.
 */
#include "store/ClipSort.h"

#include <array>

namespace quillark {

std::string_view rawValue(ClipSort sort) {
    switch (sort) {
        case ClipSort::lastUsed:
            return "lastUsed";
        case ClipSort::created:
            return "created";
        case ClipSort::timesCopied:
            return "timesCopied";
    }
    // Reached only for a value that matches no enumerator; it falls back to lastUsed.
    return "lastUsed";
}

std::optional<ClipSort> clipSortFromRawValue(std::string_view raw) {
    for (ClipSort sort : {ClipSort::lastUsed, ClipSort::created, ClipSort::timesCopied}) {
        if (rawValue(sort) == raw) {
            return sort;
        }
    }
    return std::nullopt;
}

std::string_view orderClause(ClipSort sort) {
    switch (sort) {
        case ClipSort::lastUsed:
            // Pinned clips come first, then the most recently used. The created order ignores
            // pinning, and timesCopied breaks ties by last use. The column names here carry no
            // "clips." prefix.
            return "pinned DESC, last_used_at DESC";
        case ClipSort::created:
            return "created_at DESC";
        case ClipSort::timesCopied:
            return "dup_count DESC, last_used_at DESC";
    }
    return "pinned DESC, last_used_at DESC";
}

}  // namespace quillark
