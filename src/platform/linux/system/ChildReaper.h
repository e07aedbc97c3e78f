#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quillark {

// Waits for children whose pipes have been closed. Each gets a grace period to
// exit by itself, then SIGKILL. Destruction finishes the work that is left
// (waiting out the grace periods), so every child handed over is reaped.
class ChildReaper {
  public:
    explicit ChildReaper(std::chrono::milliseconds grace);
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void adopt(pid_t pid);
    std::size_t pending() const;

  private:
    struct Entry {
        pid_t pid;
        std::chrono::steady_clock::time_point killAt;
    };

    void run(std::stop_token stop);
    // Reaps what has exited and kills what is overdue; returns the rest.
    static std::vector<Entry> sweep(std::vector<Entry> entries);

    const std::chrono::milliseconds grace_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<Entry> entries_;
    std::jthread worker_;
};

}  // namespace quillark
