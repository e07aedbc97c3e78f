#pragma once

#include <functional>

namespace quillark {

// One running application per user session: a new launch asks the running
// one to quit and goes on itself. Main thread only.
class SingleInstance {
  public:
    virtual ~SingleInstance() = default;
    // Sends every other running instance a request to quit; does not wait for
    // them, and never asks this process. True when one was asked.
    virtual bool terminateOthers() = 0;
    // Whether an instance that `terminateOthers` asked is still running (it
    // may still hold what this one wants, such as the global shortcuts).
    virtual bool othersRunning() const = 0;
    // From now on a later launch's request calls `quitRequested` on the main thread.
    virtual void listen(std::function<void()> quitRequested) = 0;
    // Stops listening: a later launch no longer finds this instance.
    virtual void close() = 0;
};

}  // namespace quillark
