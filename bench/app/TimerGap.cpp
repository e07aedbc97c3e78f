/*
 * Each tick of a 2 ms precise timer compares wall-clock and thread processor time with the
 * previous tick and keeps the largest difference of each; reading a maximum resets it to zero.
 */
#include "TimerGap.h"

#include <time.h>

#include <algorithm>
#include <utility>

namespace quillark::bench {
namespace {

qint64 threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TimerGap::TimerGap() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, static_cast<double>(now - last_) / 1e6);
        last_ = now;
        const qint64 work = threadNanoseconds();
        longestWork_ = std::max(longestWork_, static_cast<double>(work - lastWork_) / 1e6);
        lastWork_ = work;
    });
    // Baselines set just before the timer starts, so the first tick measures from here, not from
    // zero.
    last_ = clock_.nsecsElapsed();
    lastWork_ = threadNanoseconds();
    timer_.start();
}

double TimerGap::longestSince() {
    return std::exchange(longest_, 0.0);
}

double TimerGap::longestWorkSince() {
    return std::exchange(longestWork_, 0.0);
}

}  // namespace quillark::bench
