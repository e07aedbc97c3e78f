#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace quillark::test {

// Keeps every entry so tests can look for a message.
class MemoryLog final : public Log {
  public:
    void write(const LogEntry& entry) override;

    std::vector<LogEntry> entries() const;
    // True when some entry of that level holds `text` in its full message.
    bool contains(LogLevel level, const std::string& text) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace quillark::test
