#include "TimerGap.h"

#include <algorithm>

namespace quillark::bench {

TimerGap::TimerGap() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, static_cast<double>(now - last_) / 1e6);
        last_ = now;
    });
    last_ = clock_.nsecsElapsed();
    timer_.start();
}

double TimerGap::longestSince() {
    return std::exchange(longest_, 0.0);
}

}  // namespace quillark::bench
