#include "app/ExitDeadline.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "capture/CaptureJobQueue.h"
#include "platform/linux/system/StderrLog.h"

namespace quillark {

void startExitDeadline(std::chrono::milliseconds bound,
                       std::shared_ptr<const std::atomic<std::size_t>> notSaved) {
    // Detached and holding nothing of the application but the count it
    // shares: it may still be asleep while the objects of a timely ending
    // are destroyed.
    std::thread([bound, notSaved = std::move(notSaved)] {
        std::this_thread::sleep_for(bound);
        StderrLog log;
        Logger(log, LogCategory::app)
            .error("Quitting took longer than %ld ms: ending now",
                   {static_cast<std::int64_t>(bound.count())});
        const std::size_t lost = notSaved ? notSaved->load() : 0;
        if (lost > 0) {
            CaptureJobQueue::logEndingNotSaved(Logger(log, LogCategory::capture), lost);
        }
        std::fflush(stderr);
        ::_exit(lost > 0 ? 1 : 0);
    }).detach();
}

}  // namespace quillark
