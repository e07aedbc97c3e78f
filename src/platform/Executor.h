#pragma once

#include <chrono>
#include <functional>

namespace quillark {

// Somewhere to run a job later, in the order jobs were posted.
class Executor {
  public:
    using Job = std::function<void()>;
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
};

// The GUI thread. Core code reaches it only through this interface, so tests
// can run its jobs by hand.
class MainExecutor : public Executor {
  public:
    virtual void postAfter(std::chrono::milliseconds delay, Job job) = 0;
};

}  // namespace quillark
