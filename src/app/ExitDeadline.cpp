#include "app/ExitDeadline.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/linux/system/StderrLog.h"

namespace quillark {

void startExitDeadline(std::chrono::milliseconds bound) {
    // Detached and holding nothing of the application: it may still be asleep
    // while the objects of a timely ending are destroyed.
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        StderrLog log;
        Logger(log, LogCategory::app)
            .error("Quitting took longer than %ld ms: ending now",
                   {static_cast<std::int64_t>(bound.count())});
        std::fflush(stderr);
        ::_exit(0);
    }).detach();
}

}  // namespace quillark
