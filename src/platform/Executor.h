#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace quillark {

// Somewhere to run a job later, in the order jobs were posted.
class Executor {
  public:
    using Job = std::function<void()>;
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
};

// A delayed job that can still be called off: cancel() (or destroying the
// handle) before it is due keeps it from running.
class ScheduledJob {
  public:
    ScheduledJob() = default;
    explicit ScheduledJob(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    ScheduledJob(ScheduledJob&&) noexcept = default;
    ScheduledJob& operator=(ScheduledJob&& other) noexcept {
        if (this != &other) {
            cancel();
            cancelled_ = std::move(other.cancelled_);
        }
        return *this;
    }
    ScheduledJob(const ScheduledJob&) = delete;
    ScheduledJob& operator=(const ScheduledJob&) = delete;
    ~ScheduledJob() { cancel(); }

    void cancel() {
        if (auto flag = std::exchange(cancelled_, nullptr)) {
            *flag = true;
        }
    }
    // True from scheduling until cancel(), also once the job has run.
    bool scheduled() const { return cancelled_ != nullptr; }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The GUI thread. Core code reaches it only through this interface, so tests
// can run its jobs by hand.
class MainExecutor : public Executor {
  public:
    virtual void postAfter(std::chrono::milliseconds delay, Job job) = 0;

    // postAfter with a handle that can call the job off.
    [[nodiscard]] ScheduledJob schedule(std::chrono::milliseconds delay, Job job) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        postAfter(delay, [cancelled, job = std::move(job)] {
            if (!*cancelled) {
                job();
            }
        });
        return ScheduledJob(cancelled);
    }
};

}  // namespace quillark
