#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/PasteboardWriter.h"
#include "capture/SkipRules.h"
#include "capture/StoreProblem.h"
#include "db/Observation.h"
#include "model/DownloadEstimate.h"
#include "model/ModelState.h"
#include "model/ObservableSettings.h"
#include "model/SearchStream.h"
#include "model/SmartSearchOptions.h"
#include "platform/BackgroundTasks.h"
#include "platform/PlatformServices.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"
#include "store/AppDatabase.h"
#include "store/CaptureSettings.h"
#include "store/Clip.h"
#include "store/HeldImageFiles.h"
#include "store/ImageStore.h"
#include "store/RestorableClips.h"
#include "store/SourceApp.h"

namespace quillark {

class CaptureJobConsumer;
class CaptureJobQueue;
class ClipCaptureService;
class ExtractionWorker;
class HistoryFileWatch;
class SerialExecutor;
class IndexHelperClient;
class ModelDownloader;
class OcrBacklogWatcher;
class PasteboardWatcher;
class SmartSearch;

// What tests and the start-up may choose for the model besides the platform.
struct AppModelOptions {
    // The data folder; AppDatabase::defaultDirectory when not set.
    std::function<std::filesystem::path()> dataDirectory;
    // Runs the capture service's jobs; a thread of the service's own when
    // null. Tests drive it by hand.
    Executor* captureActor = nullptr;
    // Extracts the clip of each change to be recorded, one at a time in the
    // order given; a thread of the model's own when null.
    Executor* extraction = nullptr;
    // Told the name of each start-up step as it runs.
    std::function<void(std::string_view)> startupStep;
    // The model files and the blocking calls of Smart search.
    SmartSearchOptions smartSearch;
    // The index helper client; when null, one that runs this executable as
    // the helper over the model folder's files.
    std::shared_ptr<IndexHelperClient> indexHelper;
};

// The one observable object behind every window, panel and menu: it owns the
// capture settings, the clip database, the image store, the pasteboard writer
// and watcher, the capture queue, the model downloader, the index helper
// client, Smart search and every long-lived task, and lives on the GUI thread
// for the whole run. Each observable property has a change signal emitted
// only when the new value differs; the three computed status values share
// `statusTextsChanged`. Windows read it and change it only through the
// operations below.
class AppModel final : public QObject {
    Q_OBJECT

  public:
    using Options = AppModelOptions;

    static constexpr std::int64_t recentClipsLimit = 15;
    static constexpr std::int64_t panelSearchLimit = 200;
    static constexpr std::int64_t librarySearchLimit = 1000;
    static constexpr std::chrono::milliseconds retentionInterval = std::chrono::hours(1);
    static constexpr std::chrono::milliseconds pasteKeystrokeDelay{150};
    static constexpr std::chrono::milliseconds pasteRestoreDelay{350};
    static constexpr const char* settingsUnsavedText =
        "Quillark can't save settings: changes last until it quits";

    // Reads the pasteboard access behaviour and creates the settings and the
    // writer; opens and starts nothing.
    explicit AppModel(PlatformServices services, Options options = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // The start-up sequence: database, services, tasks, then the watcher.
    // Does nothing once the database is open.
    void start();

    // --- Observable state ---
    int accessBehavior() const { return accessBehavior_; }
    void setAccessBehavior(int value);
    const std::optional<std::string>& startupError() const { return startupError_; }
    const std::vector<Clip>& recentClips() const { return recentClips_; }
    void setRecentClips(std::vector<Clip> clips);
    const ModelState& modelState() const { return modelState_; }
    void setModelState(ModelState state);
    std::int64_t unindexedCount() const { return unindexedCount_; }
    void setUnindexedCount(std::int64_t count);
    std::optional<double> imageModelProgress() const { return imageModelProgress_; }
    void setImageModelProgress(std::optional<double> progress);
    std::optional<double> downloadSecondsLeft() const { return downloadSecondsLeft_; }
    const std::vector<SourceApp>& sourceApps() const { return sourceApps_; }
    void setSourceApps(std::vector<SourceApp> apps);
    // Why new copies can't be stored at the moment; nothing while they can.
    const std::optional<StoreProblem>& storeProblem() const { return storeProblem_; }
    void setStoreProblem(std::optional<StoreProblem> problem);
    // True while a settings change could not be written to disk (its value
    // still holds for this run); false again once a write succeeds.
    bool settingsUnsaved() const { return settingsUnsaved_; }

    // --- Computed status (statusTextsChanged) ---
    std::string searchStatusText() const;
    std::optional<double> overallProgress() const;
    std::string modelStatusText() const;
    // What keeps the user's work from being saved, one line each: new clips,
    // then settings. Empty while everything is saved.
    std::vector<std::string> saveProblemTexts() const;

    // --- Plain accessors ---
    ObservableSettings& settings() { return *settings_; }
    // Absent until start-up opened it (and for the whole run when that failed).
    AppDatabase* database() const { return database_.get(); }
    const ImageStore* imageStore() const { return imageStore_ ? &*imageStore_ : nullptr; }
    PasteboardWriter& pasteboardWriter() { return writer_; }
    // The last application other than this one that was in front.
    const std::optional<RunningApplication>& previousApp() const { return previousApp_; }
    const PlatformServices& platform() const { return services_; }
    // The names of the long-lived tasks start-up started, in start order.
    const std::vector<std::string>& tasks() const { return tasks_; }
    // The desktop's page for the clipboard permission; Linux has none, so
    // opening it fails quietly.
    static const std::string& pasteboardPrivacyURL();

    // A live search over the database with the Smart search pair of this
    // moment; none without a database.
    std::unique_ptr<SearchStream> searchStream(std::string query, ClipFilter filter, ClipSort sort,
                                               std::int64_t limit);

    // --- Operations ---
    void refreshAccessBehavior();
    void copyClips(const std::vector<Clip>& clips);
    // Takes everything the pasteboard holds, for the restore after a paste;
    // `done` runs on the GUI thread once it has been read, unless this model
    // is gone by then.
    void snapshotPasteboard(std::function<void(PasteboardSnapshot)> done);
    // A window that pastes was shown (true) or hidden (false): while one is
    // shown, the pasteboard is read ahead so that a paste need not wait for
    // the program that owns it.
    void pasteWindowShown(bool shown);
    // Posts the paste keystroke for `target` (the application the user pasted
    // into, taken when the paste was asked for) after 0.15 s, then puts
    // `saved` back 0.35 s later unless the pasteboard changed since
    // `expectedChangeCount`. An empty `saved` is never put back, nor is it
    // when the keystroke was not sent (`target` no longer in front): the
    // pasted clip stays for the user to paste by hand.
    void pasteAndRestore(PasteboardSnapshot saved, std::int64_t expectedChangeCount,
                         std::optional<RunningApplication> target);
    // False, logged, once the user has gone on to another program's window
    // since pasting into `target`: that window is not to be pulled back.
    // Ours in front, or none, still counts as staying.
    bool userStayedFor(const RunningApplication& target);
    // Each `done` runs on the GUI thread when the write has ended (also after
    // a failure, which is logged).
    void setPinned(AppDatabase& database, bool pinned, const std::set<std::int64_t>& ids,
                   std::function<void()> done = {});
    // With `keepImageFiles`, the clips' files stay for an undo, and no sweep
    // of unused image files removes them during this run.
    void deleteClips(const std::set<std::int64_t>& ids, bool keepImageFiles,
                     std::function<void(std::vector<Clip>)> done = {});
    // Puts clips deleted with their files kept back; a clip whose files were
    // removed since is logged, and comes back without them only when it is
    // more than its picture. A failed write is logged too.
    void restoreClips(std::vector<Clip> clips, std::function<void()> done = {});
    void clearHistory(std::function<void()> done = {});
    void applyRetention(std::function<void()> done = {});
    // Quitting: asks every background job (downloads, model loads, indexing,
    // OCR passes) to stop, and waits for none.
    void stopBackgroundWork();
    // The process ends (a quit, or its display went away): stores the copies
    // already taken, on the calling thread, as far as the history lets it,
    // without the pause after a failed try. Nothing is captured afterwards.
    // Returns how many copies taken were not saved (those still waiting, and
    // those still being extracted when it gives up), which the log tells too.
    std::size_t finishCapturesNow();
    // The copies taken and not saved yet (waiting to be extracted, being
    // extracted, waiting to be stored or being stored), as they stand while
    // the process ends, to be read from any thread; nothing before capture
    // starts.
    std::shared_ptr<const std::atomic<std::size_t>> capturesNotSaved() const;

    // --- Smart search (AppModelSmartSearch.cpp) ---
    void enableSmartSearch();
    void deleteModels();
    std::int64_t modelsDiskUsage() const;
    // Smart search's running tasks (preparation, indexing loop, text watcher).
    std::size_t smartSearchTaskCount() const;

    // --- Capture road ---
    // One new change count of the pasteboard: checks, extraction, queue.
    void startExtraction();
    void handlePasteboardChange(Pasteboard& pasteboard);
    static std::optional<SkipReason> skipReason(const std::vector<std::string>& types,
                                                const std::optional<RunningApplication>& maker,
                                                const std::optional<RunningApplication>& frontmost,
                                                const std::set<std::string>& excluded);
    // Remembers the frontmost application unless it is this process.
    void recordPreviousApp();

  signals:
    void accessBehaviorChanged();
    void startupErrorChanged();
    void recentClipsChanged();
    void modelStateChanged();
    void unindexedCountChanged();
    void imageModelProgressChanged();
    void downloadSecondsLeftChanged();
    void sourceAppsChanged();
    void storeProblemChanged();
    void settingsUnsavedChanged();
    // searchStatusText, modelStatusText or overallProgress may read differently.
    void statusTextsChanged();

  private:
    friend class SmartSearch;

    void step(std::string_view name);
    // Records a long-lived task as started.
    void beginTask(std::string_view name);
    void setStartupError(std::optional<std::string> error);
    void setDownloadSecondsLeft(std::optional<double> seconds);
    // Hears how each settings write went; tells observers and the log when
    // that changes.
    void recordSettingsSave(const std::optional<std::string>& failure);
    void updateDownloadEstimate();
    bool openDatabase();
    void createServices(const std::filesystem::path& dataDirectory);
    void startTasks();
    void startWatcher();
    // The ending of a failed write: `format` with the error in the log (while
    // the model is there), then `done` when given.
    std::function<void(std::exception_ptr)> logFailure(std::string format,
                                                       std::function<void()> done);
    // Says which clips an undo could not give back whole.
    void logFilesGone(const RestorableClips& restored);
    void deleteFilesLater(std::vector<Clip> clips);

    // Background tasks (AppModelTasks.cpp).
    void startRetentionLoop();
    void retentionPass();
    void watchOCRBacklog();
    void watchSourceApps();
    void runImageBackfill();
    void startCaptureConsumer();
    void watchHistoryFile();
    void setHistoryFileMissing(bool missing);
    void showStoreProblem();
    void watchWake();
    void watchActivation();
    void watchRecentClips();
    void watchFrontmostApp();
    void sweepOrphanImages();

    void writeOwnString(const std::string& text);
    void markUsed(std::int64_t id);
    struct PasteRun;
    void sendPaste(const std::shared_ptr<PasteRun>& run);
    void restoreAfterPaste(const PasteRun& run, bool keystrokeSent);
    void restoreIfUnchanged(const PasteboardSnapshot& saved, std::int64_t expectedChangeCount);

    PlatformServices services_;
    Options options_;
    Loggers loggers_;
    std::unique_ptr<CaptureSettings> captureSettings_;
    std::unique_ptr<ObservableSettings> settings_;
    PasteboardWriter writer_;

    int accessBehavior_;
    std::optional<std::string> startupError_;
    std::vector<Clip> recentClips_;
    ModelState modelState_;
    std::int64_t unindexedCount_ = 0;
    std::optional<double> imageModelProgress_;
    std::optional<double> downloadSecondsLeft_;
    std::vector<SourceApp> sourceApps_;
    std::optional<StoreProblem> storeProblem_;
    // What the last store said, and whether the history file's watch last
    // found it gone; the problem shown is the store's, else the watch's.
    std::optional<StoreProblem> storeFailure_;
    bool historyFileMissing_ = false;
    bool settingsUnsaved_ = false;
    DownloadEstimate downloadEstimate_;
    std::optional<RunningApplication> previousApp_;
    int pasteWindowsShown_ = 0;
    std::vector<std::string> tasks_;

    // Declared in the order they depend on each other: what uses the database
    // goes before it.
    std::unique_ptr<AppDatabase> database_;
    std::optional<ImageStore> imageStore_;
    // The files of deletes that can still be undone, out of the sweep's reach.
    std::shared_ptr<HeldImageFiles> heldImages_ = std::make_shared<HeldImageFiles>();
    std::unique_ptr<ModelDownloader> models_;
    std::shared_ptr<IndexHelperClient> helper_;
    std::unique_ptr<ClipCaptureService> captureService_;
    std::unique_ptr<CaptureJobQueue> jobs_;
    std::unique_ptr<CaptureJobConsumer> consumer_;
    std::unique_ptr<HistoryFileWatch> historyFileWatch_;
    // Gone before the queue it fills; the thread ends after its last job.
    std::unique_ptr<SerialExecutor> extractionThread_;
    std::unique_ptr<ExtractionWorker> extraction_;

    // Smart search: the pair is present while it is ready.
    std::optional<SearchService::Semantic> semantic_;
    // Shared by every search stream; idle threads cost nothing but memory.
    std::shared_ptr<SearchWorkers> searchWorkers_ = std::make_shared<SearchWorkers>();
    std::unique_ptr<SmartSearch> smart_;

    std::unique_ptr<BackgroundTasks> background_;
    ScheduledJob retentionTimer_;
    std::unique_ptr<OcrBacklogWatcher> ocrBacklog_;
    Observation sourceAppsObservation_;
    SearchService::Stream recentClipsStream_;
    std::unique_ptr<PasteboardWatcher> watcher_;
};

}  // namespace quillark
