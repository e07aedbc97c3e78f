#pragma once

#include <functional>

namespace quillark {

// Qt ends the process with exit() when the connection to the X server breaks
// (the session ended, the server crashed): the event loop never returns and
// nothing of the application is destroyed. While a hook lives, such an ending
// first runs its function, once, with the application still whole.
//
// Qt warns on the GUI thread just before it calls exit(); the function runs
// there when `broken` holds, before exit() has destroyed any static object
// (a function that runs within exit() can find those made after the hook
// gone, such as a statement's text). exit() itself runs it as a last resort.
// The function is expected to end the process. A normal quit destroys the
// hook first, so its function never runs then. One hook at a time.
class ExitHook {
  public:
    ExitHook(std::function<void()> run, std::function<bool()> broken);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

  private:
    std::function<void()> run_;
    std::function<bool()> broken_;
};

}  // namespace quillark
