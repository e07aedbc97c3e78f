#pragma once

#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "store/AppDatabase.h"

namespace quillark {

// Looks every few seconds, on a thread of its own, whether the history file
// is still at its path, so a deleted or replaced file is told to the user at
// once rather than at the next copy. Stops when destroyed.
class HistoryFileWatch {
  public:
    // Called on the watch's thread with the new answer each time it changes;
    // the file is taken to be there at the start.
    using Changed = std::function<void(bool stillThere)>;

    static constexpr std::chrono::seconds interval{5};

    HistoryFileWatch(const AppDatabase& database, Clock& clock, Changed changed);

  private:
    void run(std::stop_token stop);

    const AppDatabase& database_;
    Clock& clock_;
    Changed changed_;
    std::jthread thread_;  // last: started once everything above is set
};

}  // namespace quillark
