/*
 * Formats each entry as one line on standard error, stamped with local time to the millisecond.
 * The mutex keeps lines written through one StderrLog from interleaving.
 */
#include "platform/linux/system/StderrLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace quillark {

void StderrLog::write(const LogEntry& entry) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Gives the milliseconds within the current second; through %03d, an epoch time ending in 007
    // ms prints as ".007".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const auto level = logLevelName(entry.level);
    const auto category = logCategoryName(entry.category);
    std::lock_guard lock(mutex_);
    // %-5.*s pads the level to five columns. The precision arguments print the string views, which
    // need not end in a null.
    std::fprintf(stderr, "%s.%03d %-5.*s [%.*s:%.*s] %s\n", stamp, static_cast<int>(millis),
                 static_cast<int>(level.size()), level.data(),
                 static_cast<int>(kLogSubsystem.size()), kLogSubsystem.data(),
                 static_cast<int>(category.size()), category.data(), entry.message.c_str());
}

}  // namespace quillark
