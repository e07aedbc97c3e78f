#pragma once

#include <mutex>

#include "platform/Log.h"

namespace quillark {

// Writes one line per entry to standard error: time, level, subsystem and
// category, message. Only the withheld form of a message is written.
class StderrLog final : public Log {
  public:
    void write(const LogEntry& entry) override;

  private:
    std::mutex mutex_;
};

}  // namespace quillark
