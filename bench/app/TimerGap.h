#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace quillark::bench {

// The longest this thread's event loop kept a 2 ms timer waiting: a GUI-thread
// stall as the program itself sees it. Lives on the thread it measures.
class TimerGap {
  public:
    TimerGap();
    // The longest gap between two ticks, in milliseconds, since the last call.
    double longestSince();

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double longest_ = 0;
};

}  // namespace quillark::bench
