#pragma once

#include <chrono>

namespace quillark::test {

// Stands in front of the C library's fsync and fdatasync for the whole
// program that links it, so a test can hold a write at its disk sync and a
// benchmark can make every sync as slow as a busy disk's. Until told
// otherwise, syncs go straight through.
class DiskSyncGate {
  public:
    // Each sync waits this long first.
    static void setDelay(std::chrono::milliseconds delay);
    // Syncs wait from now until release().
    static void hold();
    static void release();
    // The number of syncs waiting at the gate now.
    static int waiting();
};

}  // namespace quillark::test
