#pragma once

#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "store/AppDatabase.h"

namespace quillark {

// Looks every few seconds, on a thread of its own, whether the history file
// is still at its path, so a replaced file is told to the user at once rather
// than at the next copy, and a deleted one gives way to a fresh history that
// the windows show. Stops when destroyed.
class HistoryFileWatch {
  public:
    // Called on the watch's thread with the new answer each time it changes;
    // the file is taken to be there at the start.
    using Changed = std::function<void(bool stillThere)>;

    static constexpr std::chrono::seconds interval{5};

    HistoryFileWatch(AppDatabase& database, Clock& clock, Changed changed);

  private:
    void run(std::stop_token stop);

    AppDatabase& database_;
    Clock& clock_;
    Changed changed_;
    std::jthread thread_;  // last: started once everything above is set
};

}  // namespace quillark
