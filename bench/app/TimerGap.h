#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace quillark::bench {

// The longest this thread's event loop kept a 2 ms timer waiting: a GUI-thread
// stall as the program itself sees it. Also the most processor time the
// thread spent between two ticks: the longest step of its own work, without
// the waits a loaded machine adds. Lives on the thread it measures.
class TimerGap {
  public:
    TimerGap();
    // The longest gap between two ticks, in milliseconds, since the last call.
    double longestSince();
    // The most thread processor time between two ticks, in milliseconds,
    // since the last call.
    double longestWorkSince();

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double longest_ = 0;
    qint64 lastWork_ = 0;
    double longestWork_ = 0;
};

}  // namespace quillark::bench
