#pragma once

#include <cstdint>
#include <optional>

#include "store/Clip.h"

namespace quillark {

// The history policy for pruning unpinned clips. An absent field sets no
// limit of that kind; all three absent removes nothing.
struct Retention {
    // Unpinned clips last used before it go.
    std::optional<Date> cutoff;
    // How many of the most recently used unpinned clips may stay.
    std::optional<std::int64_t> maxClips;
    // Byte budget of the unpinned clips, counted newest first.
    std::optional<std::int64_t> maxBytes;

    bool operator==(const Retention&) const = default;
};

}  // namespace quillark
