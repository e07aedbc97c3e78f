#pragma once

#include <functional>

namespace quillark {

// Notifications of the session that the application model follows. Handlers
// run on the main thread; setting one replaces the previous one.
class SystemEvents {
  public:
    using Handler = std::function<void()>;

    virtual ~SystemEvents() = default;
    // This program became the active application.
    virtual void setBecameActiveHandler(Handler handler) = 0;
    // The machine woke from sleep.
    virtual void setWokeHandler(Handler handler) = 0;
};

}  // namespace quillark
