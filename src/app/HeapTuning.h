#pragma once

#include <cstddef>

namespace quillark {

// How the application's allocator serves and returns large blocks, set once
// at start, before any thread but the first exists.
struct HeapTuning {
    // Blocks at least this large come straight from the system and go back
    // to it when freed.
    static constexpr std::size_t kMapThreshold = 256 * 1024;

    // Applies it; false when the allocator refused.
    static bool apply();
};

}  // namespace quillark
