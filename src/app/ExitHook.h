#pragma once

#include <functional>

namespace quillark {

// Qt ends the process with exit() when the connection to the X server breaks
// (the session ended, the server crashed): the event loop never returns and
// nothing of the application is destroyed. While a hook lives, such an exit
// first runs its function, on the thread that called exit(), with the
// application still whole. A normal quit destroys the hook first, so its
// function never runs then. One hook at a time.
class ExitHook {
  public:
    explicit ExitHook(std::function<void()> run);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

  private:
    std::function<void()> run_;
};

}  // namespace quillark
