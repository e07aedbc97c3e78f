/*
 * Appends each entry to a vector under one mutex, so writes from any thread and a test's reads
 * never interleave.
 */
#include "fakes/MemoryLog.h"

namespace quillark::test {

void MemoryLog::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

// Returns a copy, so a test can look through it while other threads keep writing.
std::vector<LogEntry> MemoryLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool MemoryLog::contains(LogLevel level, const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.level == level && entry.fullMessage.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void MemoryLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace quillark::test
