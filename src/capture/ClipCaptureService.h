#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include "capture/CapturedContent.h"
#include "platform/SerialExecutor.h"
#include "store/AppDatabase.h"
#include "store/Clip.h"
#include "store/ImageStore.h"

namespace quillark {

// Turns captured content into a stored clip: bumps the clip that already holds
// the same content, or saves the image files and inserts a new row. Also
// imports pictures for older single-file clips, and marks where a sweep of
// image files that no clip names may start. All of it runs as jobs on one
// thread of its own, one job at a time in the order asked, so that mark comes
// after every clip asked for before it is stored whole. Logs nothing: callers
// log what the futures throw.
class ClipCaptureService {
  public:
    enum class OutcomeKind { inserted, duplicate };
    struct Outcome {
        OutcomeKind kind;
        Clip clip;  // as inserted (with its id) or as bumped
    };

    static constexpr std::int64_t maxFileImageBytes = ImageStore::maxSourceBytes;

    // Runs its jobs on a serial executor of its own.
    ClipCaptureService(AppDatabase& database, ImageStore imageStore);
    // Runs its jobs on `actor`, which must run them one at a time in order and
    // must not run them after the service is gone (tests drive it by hand).
    ClipCaptureService(AppDatabase& database, ImageStore imageStore, Executor& actor);
    ~ClipCaptureService();
    ClipCaptureService(const ClipCaptureService&) = delete;
    ClipCaptureService& operator=(const ClipCaptureService&) = delete;

    // Throws (through the future) the database's or the image store's error.
    std::future<Outcome> capture(CapturedContent content, ClipSource source, Date capturedAt);
    // The same, for a caller that keeps the content to try again after a
    // failure: the service reads it and never changes it.
    std::future<Outcome> capture(std::shared_ptr<const CapturedContent> content, ClipSource source,
                                 Date capturedAt);
    // Gives file clips that name one image file their image files. Each page
    // of candidates read and each clip is its own job, so a capture asked for
    // meanwhile waits for one of them at most, however long the history.
    // A clip removed meanwhile is passed over. Throws the first database
    // error; clips already done keep their paths.
    std::future<void> backfillFileImages();
    // Files younger than this are never orphans: during a relaunch the
    // instance handing over may have saved an image whose row it has not
    // committed yet.
    static constexpr std::chrono::seconds orphanGracePeriod{60};

    // Where a sweep of orphaned image files may start: taken after the jobs
    // asked for before it, so every image file this service saved before the
    // time given belongs to a committed clip or is gone; the grace period is
    // taken off. The sweep itself (OrphanImageSweep) runs elsewhere, beside
    // the captures asked for later, whose files are all younger.
    std::future<std::filesystem::file_time_type> orphanCutoff();

    // The image files for the clip's single image file, or nothing.
    std::optional<ImageStore::Paths> storeSingleFileImage(const Clip& clip) const;

  private:
    Outcome captureNow(const CapturedContent& content, const ClipSource& source, Date capturedAt);
    // How many candidates of the import one read takes.
    static constexpr std::int64_t backfillPageSize = 128;
    void backfillPage(std::int64_t afterID, std::shared_ptr<std::promise<void>> done);
    void backfillFrom(std::shared_ptr<std::vector<Clip>> clips, std::size_t next,
                      std::shared_ptr<std::promise<void>> done);

    template <typename Fn>
    auto submit(Fn fn) -> std::future<std::invoke_result_t<Fn>> {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Fn>()>>(std::move(fn));
        auto result = task->get_future();
        actor_.post([task] { (*task)(); });
        return result;
    }

    AppDatabase& database_;
    ImageStore imageStore_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<SerialExecutor> ownActor_;  // last: its jobs finish before the rest goes
    Executor& actor_;
};

}  // namespace quillark
