/*
 * Checks ensureFileAtPath every interval on its own thread and calls changed_ only when the answer
 * flips.
 */
#include "store/HistoryFileWatch.h"

namespace quillark {

HistoryFileWatch::HistoryFileWatch(AppDatabase& database, Clock& clock, Changed changed)
    : database_(database),
      clock_(clock),
      changed_(std::move(changed)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

void HistoryFileWatch::run(std::stop_token stop) {
    bool stillThere = true;
    // The loop ends when sleepFor returns false. The jthread's destructor requests the stop and
    // then joins.
    while (clock_.sleepFor(interval, stop)) {
        const bool now = database_.ensureFileAtPath();
        if (now != stillThere) {
            stillThere = now;
            changed_(now);
        }
    }
}

}  // namespace quillark
