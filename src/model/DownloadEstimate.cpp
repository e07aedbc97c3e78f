/*
 * Estimates the seconds left by straight-line extrapolation from the first reading of a phase; an
 * empty or complete reading resets that starting point.
 */
#include "model/DownloadEstimate.h"

#include <chrono>

namespace quillark {

std::optional<double> DownloadEstimate::update(std::optional<double> progress) {
    if (!progress || *progress >= 1) {
        start_.reset();
        return std::nullopt;
    }
    const Clock::WallTime now = clock_.now();
    if (!start_) {
        start_ = Start{now, *progress};
        return std::nullopt;
    }
    const double elapsed = std::chrono::duration<double>(now - start_->time).count();
    const double gained = *progress - start_->fraction;
    // For example, starting at 0.2 and reaching 0.5 six seconds later gives (1 − 0.5) × 6 / 0.3 =
    // 10 seconds left.
    if (elapsed > 3 && gained > 0) {
        return (1 - *progress) * elapsed / gained;
    }
    return std::nullopt;
}

}  // namespace quillark
