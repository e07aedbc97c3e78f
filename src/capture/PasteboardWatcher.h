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

// Polls the pasteboard's change count on the main thread and calls `onChange`
// once for every new count it sees: every 0.5 s, every 1 s once the last change
// is more than 30 s old. Whatever is on the pasteboard when it is created or
// started is never reported. Destroying the watcher ends the polling.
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

    // Starts polling; a second call does nothing.
    void start();

    // Types whose presence marks a change as not to be recorded: concealed,
    // transient and generated content, password managers' own types.
    static const std::set<std::string>& markerTypes();
    // Identifiers of password managers: nothing copied while one of them is in
    // front is recorded, whatever the user's exclusions.
    static const std::set<std::string>& passwordManagerIDs();

  private:
    void poll();
    void schedule(std::chrono::milliseconds interval);

    Pasteboard& pasteboard_;
    const Clock& clock_;
    MainExecutor& main_;
    Handler onChange_;
    std::int64_t lastChangeCount_;
    Clock::Duration lastChangeAt_;
    bool started_ = false;
    // Held weakly by the scheduled polls so that they end with the watcher.
    std::shared_ptr<PasteboardWatcher*> self_;
};

}  // namespace quillark
