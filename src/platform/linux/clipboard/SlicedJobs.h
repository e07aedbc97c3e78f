#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

namespace quillark {

// Jobs run on the GUI thread in order, a few milliseconds' worth at a time,
// the event loop running between: however many pile up at once (Qt hands
// over every X event it has read in one go), no step holds the GUI thread
// for longer than one slice and one job. GUI thread only.
class SlicedJobs final : public QObject {
  public:
    // `after` runs at the end of each slice (e.g. flushing what the jobs sent).
    explicit SlicedJobs(std::chrono::microseconds slice, std::function<void()> after = {});

    void post(std::function<void()> job);
    std::size_t pending() const { return jobs_.size(); }

  private:
    void runSlice();

    std::chrono::microseconds slice_;
    std::function<void()> after_;
    std::deque<std::function<void()>> jobs_;
    QTimer next_;
};

}  // namespace quillark
