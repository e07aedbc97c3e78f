#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/OcrBackfill.h"
#include "db/Observation.h"
#include "platform/BackgroundTasks.h"
#include "platform/Executor.h"
#include "platform/Log.h"
#include "store/AppDatabase.h"
#include "store/ImageStore.h"

namespace quillark {

class IndexHelperClient;

// Keeps text recognition following the pictures that wait for it: watches the
// count of image clips without recognised text and runs one pass at a time on
// a background thread while any wait. Lives on the GUI thread; destroying it
// ends the watch, and a pass still running is stopped.
class OcrBacklogWatcher {
  public:
    // After text recognition could not run at all, the next try waits this long.
    static constexpr std::chrono::milliseconds retryDelay = std::chrono::minutes(5);

    // Starts watching at once.
    OcrBacklogWatcher(AppDatabase& database, ImageStore imageStore,
                      std::shared_ptr<IndexHelperClient> helper, MainExecutor& main,
                      BackgroundTasks& background, Logger logger);
    ~OcrBacklogWatcher();
    OcrBacklogWatcher(const OcrBacklogWatcher&) = delete;
    OcrBacklogWatcher& operator=(const OcrBacklogWatcher&) = delete;

  private:
    void countChanged(std::int64_t count);
    void runPassIfDue();
    void passEnded(OcrBackfill::PassEnd end, std::uint64_t commitsAtStart);

    AppDatabase& database_;
    const ImageStore imageStore_;
    const std::shared_ptr<IndexHelperClient> helper_;
    MainExecutor& main_;
    BackgroundTasks& background_;
    const Logger logger_;

    std::int64_t pendingCount_ = 0;
    bool running_ = false;
    bool waiting_ = false;
    // Pending counts delivered so far (one per commit), and the number there
    // had been when the last failed pass started.
    std::uint64_t commitsSeen_ = 0;
    std::optional<std::uint64_t> failedAtCommit_;
    BackgroundTasks::Handle pass_;
    ScheduledJob retry_;
    Observation observation_;
};

}  // namespace quillark
