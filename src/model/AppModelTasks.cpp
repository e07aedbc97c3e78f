// The long-lived tasks that start-up launches.
#include <exception>
#include <future>

#include "capture/CaptureJobConsumer.h"
#include "capture/CaptureJobQueue.h"
#include "capture/ClipCaptureService.h"
#include "capture/OrphanImageSweep.h"
#include "model/AppModel.h"
#include "model/ErrorText.h"
#include "model/OcrBacklogWatcher.h"
#include "platform/FileState.h"
#include "store/HistoryFileWatch.h"

namespace quillark {
// Prunes now, then an hour after each pass has ended.
void AppModel::startRetentionLoop() {
    // The first pass runs at once; the next one is scheduled only from applyRetention's completion
    // callback, so the hour is counted from the end of each pass rather than from its start.
    beginTask("retentionLoop");
    retentionPass();
}

void AppModel::retentionPass() {
    // A QPointer becomes null once the model is destroyed, so a completion or timer that fires
    // later does nothing instead of touching a dead object.
    QPointer<AppModel> self(this);
    applyRetention([self] {
        if (self) {
            self->retentionTimer_ = self->services_.main.schedule(retentionInterval, [self] {
                if (self) {
                    self->retentionPass();
                }
            });
        }
    });
}

void AppModel::watchOCRBacklog() {
    beginTask("watchOCRBacklog");
    // The watcher starts observing in its own constructor; keeping it in ocrBacklog_ keeps the
    // watch alive, and resetting it stops the watch and any running pass.
    ocrBacklog_ = std::make_unique<OcrBacklogWatcher>(
        *database_, *imageStore_, helper_, services_.main, *background_, loggers_.indexing);
}

void AppModel::watchSourceApps() {
    beginTask("watchSourceApps");
    QPointer<AppModel> self(this);
    // The query runs against the writer connection and its results reach setSourceApps through the
    // main executor; the watch lasts as long as sourceAppsObservation_ holds it.
    sourceAppsObservation_ = database_->writer().observe(
        [](Connection& db) { return AppDatabase::sourceApps(db); }, services_.main,
        [self](std::vector<SourceApp> apps) {
            if (self) {
                self->setSourceApps(std::move(apps));
            }
        },
        [self](std::exception_ptr error) {
            if (self) {
                self->loggers_.app.error("Could not load source apps: %s", {errorText(error)});
            }
        });
}

// Runs on the capture service's thread beside capture; waited for elsewhere
// only to log its failure.
void AppModel::runImageBackfill() {
    beginTask("runImageBackfill");
    // share() makes the future copyable, so the background job's lambda can hold it by value.
    std::shared_future<void> done = captureService_->backfillFileImages().share();
    QPointer<AppModel> self(this);
    background_->run(
        [done](std::stop_token stop) {
            // This polls every 100 ms instead of waiting without a limit, so a stop request is
            // seen within about a tenth of a second and the job returns without result.
            while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                if (stop.stop_requested()) {
                    return;
                }
            }
            // get() rethrows whatever the backfill threw, which routes it to the failure callback
            // below for logging.
            done.get();
        },
        [] {},
        [self](std::exception_ptr error) {
            if (self) {
                self->loggers_.capture.error("Image backfill failed: %s", {errorText(error)});
            }
        });
}

void AppModel::startCaptureConsumer() {
    beginTask("consumeCaptureJobs");
    QPointer<AppModel> self(this);
    CaptureJobConsumer::Hooks hooks;
    // The hook hops to the main executor before touching the model, because setStoreProblem is
    // only called on the GUI thread.
    hooks.problemChanged = [self, &main = services_.main](std::optional<StoreProblem> problem) {
        main.post([self, problem] {
            if (self) {
                self->setStoreProblem(problem);
            }
        });
    };
    const std::filesystem::path root = imageStore_->rootURL();
    // The consumer reads the state of these four paths (the history database, the image root, and
    // its Images and Thumbnails folders); the list is built once here and captured by value.
    hooks.fileState = [files = std::vector<std::string>{
                           database_->writer().path(), root.string(), (root / "Images").string(),
                           (root / "Thumbnails").string()}] { return fileState(files); };
    consumer_ = std::make_unique<CaptureJobConsumer>(*jobs_, *captureService_, loggers_.capture,
                                                     services_.clock, std::move(hooks));
    watchHistoryFile();
}

// Part of the consumer's task: what it finds decides whether copies wait.
void AppModel::watchHistoryFile() {
    QPointer<AppModel> self(this);
    historyFileWatch_ = std::make_unique<HistoryFileWatch>(
        *database_, services_.clock, [self, &main = services_.main](bool stillThere) {
            main.post([self, stillThere] {
                if (self) {
                    // The watch reports whether the file is still there, so the model's flag
                    // stores the opposite.
                    self->setHistoryFileMissing(!stillThere);
                }
            });
        });
}

void AppModel::watchWake() {
    beginTask("watchWake");
    QPointer<AppModel> self(this);
    // Waking re-reads the pasteboard access behaviour, because handlePasteboardChange checks
    // accessBehavior_ before reading anything, and a stale value would admit or skip copies
    // wrongly.
    services_.systemEvents.setWokeHandler([self] {
        if (self) {
            self->refreshAccessBehavior();
        }
    });
}

void AppModel::watchActivation() {
    beginTask("watchActivation");
    QPointer<AppModel> self(this);
    services_.systemEvents.setBecameActiveHandler([self] {
        if (self) {
            self->refreshAccessBehavior();
        }
    });
}

void AppModel::refreshAccessBehavior() {
    setAccessBehavior(services_.pasteboardAccess.accessBehavior());
}

void AppModel::watchRecentClips() {
    step("recentClipsStream");
    // The recent list is a search with an empty query, the default filter, sorted by last use and
    // capped at recentClipsLimit; each new list replaces the last through setRecentClips.
    const SearchService service(*database_, services_.clock, std::nullopt, searchWorkers_);
    QPointer<AppModel> self(this);
    beginTask("watchRecentClips");
    recentClipsStream_ = service.results(
        services_.main, "", ClipFilter{}, ClipSort::lastUsed, recentClipsLimit,
        [self](std::vector<Clip> clips) {
            if (self) {
                self->setRecentClips(std::move(clips));
            }
        },
        [self](std::exception_ptr error) {
            if (self) {
                self->loggers_.app.error("Could not load recent clips: %s", {errorText(error)});
            }
        });
}

void AppModel::recordPreviousApp() {
    auto app = services_.workspace.frontmostApplication();
    // If there is no frontmost application, or it is this process, previousApp_ is left unchanged,
    // so it keeps the last other application that was in front.
    if (!app || app->processID == services_.processID) {
        return;
    }
    previousApp_ = std::move(app);
}

// Reads the frontmost application when told of a change, not the one the
// notification named: the two can differ by the time it is handled.
void AppModel::watchFrontmostApp() {
    beginTask("watchFrontmostApp");
    QPointer<AppModel> self(this);
    services_.workspace.setActivationHandler([self] {
        if (self) {
            self->recordPreviousApp();
        }
    });
}

// Once capture runs: of it, only the mark of where it starts waits on the
// capture service's thread, behind the captures already asked for. Reading
// the folders and looking their files up runs on a thread of its own, beside
// later captures, whose files are all younger than the mark.
void AppModel::sweepOrphanImages() {
    beginTask("sweepOrphanImages");
    // The cutoff future resolves only when the capture service reaches it in its queue, after the
    // captures already requested.
    std::shared_future<std::filesystem::file_time_type> cutoff =
        captureService_->orphanCutoff().share();
    AppDatabase* database = database_.get();
    // The image store and the held-files set are copied or shared into the job, so the sweep does
    // not read them through the model while it runs.
    const ImageStore store = *imageStore_;
    std::shared_ptr<const HeldImageFiles> held = heldImages_;
    QPointer<AppModel> self(this);
    background_->run(
        [cutoff, database, store, held](std::stop_token stop) {
            // This uses the same 100 ms polling as the image backfill, so a stop request ends the
            // wait without sweeping.
            while (cutoff.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                if (stop.stop_requested()) {
                    return;
                }
            }
            // get() yields the cutoff, or rethrows the capture service's failure to the error
            // callback; the stop token lets the sweep end partway.
            OrphanImageSweep::run(*database, store, *held, cutoff.get(), stop);
        },
        [] {},
        [self](std::exception_ptr error) {
            if (self) {
                self->loggers_.capture.error("Could not sweep unused image files: %s",
                                             {errorText(error)});
            }
        });
}

}  // namespace quillark
