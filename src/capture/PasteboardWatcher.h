#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Pasteboard.h"

namespace quillark {

// Calls `onChange` on the main thread once for every new change count of the
// pasteboard. Where the pasteboard tells of each change, the watcher handles
// that change the moment it is told, and sleeps in between. Elsewhere it
// polls the change count: every 0.5 s, every 1 s once the last change is more
// than 30 s old (a burst between two polls is then seen as its last change).
// Whatever is on the pasteboard when it is created or started is never
// reported. Destroying the watcher ends the watching.
class PasteboardWatcher {
  public:
    using Handler = std::function<void(Pasteboard&)>;

    static constexpr std::chrono::milliseconds activeInterval{500};
    static constexpr std::chrono::milliseconds idleInterval{1000};
    static constexpr std::chrono::seconds idleAfter{30};

    PasteboardWatcher(Pasteboard& pasteboard, const Clock& clock, MainExecutor& main,
                      Handler onChange);
    ~PasteboardWatcher();
    PasteboardWatcher(const PasteboardWatcher&) = delete;
    PasteboardWatcher& operator=(const PasteboardWatcher&) = delete;

    // Starts watching; a second call does nothing.
    void start();

    // Types whose presence marks a change as not to be recorded: concealed,
    // transient and generated content, password managers' own types.
    static const std::set<std::string>& markerTypes();

  private:
    void check();
    void poll();
    void schedule(std::chrono::milliseconds interval);

    Pasteboard& pasteboard_;
    const Clock& clock_;
    MainExecutor& main_;
    Handler onChange_;
    std::int64_t lastChangeCount_;
    Clock::Duration lastChangeAt_;
    bool started_ = false;
    bool told_ = false;  // the pasteboard tells of changes: no polling
    // Held weakly by the scheduled polls so that they end with the watcher.
    std::shared_ptr<PasteboardWatcher*> self_;
};

}  // namespace quillark
