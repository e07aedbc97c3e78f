#pragma once

#include <cstddef>

namespace quillark {

// How the application's allocator serves and returns large blocks, set once
// at start, before any thread but the first exists.
struct HeapTuning {
    // Blocks at least this large come straight from the system and go back
    // to it when freed.
    static constexpr std::size_t kMapThreshold = 1024 * 1024;
    // Free memory at the top of a thread's pool goes back to the system only
    // beyond this much: room for the layouts of two long texts, the one going
    // and the one coming, which live at once for a turn.
    static constexpr std::size_t kTrimThreshold = 2 * 1024 * 1024;

    // Applies both; false when the allocator refused either.
    static bool apply();
};

}  // namespace quillark
