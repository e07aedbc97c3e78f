#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quillark {

// The channel from the index watchers to the indexing loop. It keeps only the
// newest unread wake, so any number of wakes while the loop is busy lead to
// exactly one more run.
class WakeSignal {
  public:
    // From any thread.
    void send();
    // Waits for a wake and takes it; false when `stop` was requested first.
    bool wait(std::stop_token stop);

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool pending_ = false;
};

}  // namespace quillark
