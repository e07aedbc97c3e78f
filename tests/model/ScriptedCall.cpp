/*
 * Test double for a blocking call: each await counts itself, then sleeps until answer queues a
 * result or its stop is requested, taking queued answers oldest first; all counters and the queue
 * share one mutex.
 */
#include "model/ScriptedCall.h"

namespace quillark::test {

ScriptedCall::Outcome ScriptedCall::await(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ++calls_;
    changed_.notify_all();
    // Returns the predicate's value, so false only when the stop was requested before any answer
    // was queued.
    const bool answered = changed_.wait(lock, stop, [this] { return !answers_.empty(); });
    if (!answered) {
        ++stops_;
        changed_.notify_all();
        return Outcome{true, std::nullopt};
    }
    Outcome outcome{false, answers_.front()};
    answers_.pop_front();
    return outcome;
}

void ScriptedCall::answer(std::optional<std::string> error) {
    {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(error));
    }
    changed_.notify_all();
}

std::size_t ScriptedCall::stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

std::size_t ScriptedCall::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace quillark::test
