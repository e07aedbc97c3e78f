#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quillark::test {

// A blocking call that the test answers: each call waits for the next answer
// (success, or failure with a message) queued before or after it started, and
// gives up as soon as its stop is requested. Safe from any thread.
class ScriptedCall {
  public:
    struct Outcome {
        bool stopped = false;
        std::optional<std::string> error;
    };

    // Inside the fake: blocks until answered or stopped.
    Outcome await(std::stop_token stop = {});

    void succeed() { answer(std::nullopt); }
    void fail(std::string message) { answer(std::move(message)); }

    // Calls started in all, and those that gave up on their stop.
    std::size_t calls() const;
    std::size_t stops() const;

  private:
    void answer(std::optional<std::string> error);

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::optional<std::string>> answers_;
    std::size_t calls_ = 0;
    std::size_t stops_ = 0;
};

}  // namespace quillark::test
