/*
 * Holds the application state published to the UI and wires up the database, image store, capture
 * and smart-search services at start-up. Setters store the new value and emit their change signal
 * only when it differs; those that feed the status texts also emit statusTextsChanged, and model
 * state and image-model progress refresh the download estimate. start() opens the database and
 * image store, builds services, optionally enables smart search, starts the background tasks and
 * the pasteboard watcher, then sweeps orphan images. Each stage is reported by name through the
 * optional startupStep callback.
 */
#include "model/AppModel.h"

#include <exception>

#include "capture/CaptureJobConsumer.h"
#include "capture/CaptureJobQueue.h"
#include "capture/ClipCaptureService.h"
#include "capture/ExtractionWorker.h"
#include "capture/PasteboardWatcher.h"
#include "model/OcrBacklogWatcher.h"
#include "model/SmartSearch.h"
#include "model/StatusTexts.h"
#include "platform/SerialExecutor.h"
#include "semantic/IndexHelper.h"
#include "semantic/ModelDownloader.h"
#include "semantic/ModelFile.h"
#include "store/HistoryFileWatch.h"

namespace quillark {
namespace {

// Used only for the start-up log line; a value outside the four known behaviors logs as "Unknown"
// instead of failing.
std::string accessBehaviorName(int value) {
    switch (value) {
        case PasteboardAccess::notDetermined:
            return "Not yet decided";
        case PasteboardAccess::askEachTime:
            return "Ask each time";
        case PasteboardAccess::alwaysAllow:
            return "Allowed";
        case PasteboardAccess::alwaysDeny:
            return "Denied";
        default:
            return "Unknown";
    }
}

}  // namespace

// settings_ wraps *captureSettings_, so captureSettings_ must be constructed before it.
AppModel::AppModel(PlatformServices services, Options options, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      options_(std::move(options)),
      loggers_(services_.log),
      captureSettings_(std::make_unique<CaptureSettings>(services_.defaults, services_.clock)),
      settings_(std::make_unique<ObservableSettings>(*captureSettings_)),
      writer_(services_.pasteboard),
      accessBehavior_(services_.pasteboardAccess.accessBehavior()),
      downloadEstimate_(services_.clock),
      smart_(std::make_unique<SmartSearch>(*this)),
      background_(std::make_unique<BackgroundTasks>(services_.main)) {
    // The observer captures this, which is why the destructor clears it first.
    services_.defaults.setSaveObserver(
        [this](const std::optional<std::string>& failure) { recordSettingsSave(failure); });
}

AppModel::~AppModel() {
    services_.defaults.setSaveObserver({});
    // These handlers are cleared only when a database exists, since start() reaches startTasks
    // only after the database opened.
    if (database_) {
        services_.workspace.setActivationHandler({});
        services_.systemEvents.setBecameActiveHandler({});
        services_.systemEvents.setWokeHandler({});
    }
}

void AppModel::stopBackgroundWork() {
    background_->stopAll();
    // The OCR pass and the indexer wait for the helper without a stop of
    // their own; a picture they are cut short on is tried again next time.
    if (helper_) {
        helper_->shutDown();
    }
}

const std::string& AppModel::pasteboardPrivacyURL() {
    // Built on first call and returned by reference, so every caller shares one string.
    static const std::string url =
        "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Pasteboard";
    return url;
}

// --- Publishing -----------------------------------------------------------

void AppModel::setAccessBehavior(int value) {
    // std::exchange stores the new value and returns the old, so the comparison is old against new
    // and the signal fires only on a real change.
    if (std::exchange(accessBehavior_, value) != value) {
        emit accessBehaviorChanged();
    }
}

void AppModel::setStartupError(std::optional<std::string> error) {
    if (std::exchange(startupError_, error) != error) {
        emit startupErrorChanged();
    }
}

void AppModel::setRecentClips(std::vector<Clip> clips) {
    // Compared before the move, because clips is moved into the member afterwards.
    const bool changed = clips != recentClips_;
    recentClips_ = std::move(clips);
    if (changed) {
        emit recentClipsChanged();
    }
}

void AppModel::setModelState(ModelState state) {
    const bool changed = !(state == modelState_);
    modelState_ = std::move(state);
    if (changed) {
        emit modelStateChanged();
        emit statusTextsChanged();
    }
    // Refreshed on every call, changed or not.
    updateDownloadEstimate();
}

void AppModel::setUnindexedCount(std::int64_t count) {
    if (std::exchange(unindexedCount_, count) != count) {
        emit unindexedCountChanged();
        emit statusTextsChanged();
    }
}

void AppModel::setImageModelProgress(std::optional<double> progress) {
    if (std::exchange(imageModelProgress_, progress) != progress) {
        emit imageModelProgressChanged();
        emit statusTextsChanged();
    }
    updateDownloadEstimate();
}

void AppModel::setDownloadSecondsLeft(std::optional<double> seconds) {
    if (std::exchange(downloadSecondsLeft_, seconds) != seconds) {
        emit downloadSecondsLeftChanged();
        emit statusTextsChanged();
    }
}

void AppModel::setSourceApps(std::vector<SourceApp> apps) {
    const bool changed = apps != sourceApps_;
    sourceApps_ = std::move(apps);
    if (changed) {
        emit sourceAppsChanged();
    }
}

void AppModel::setStoreProblem(std::optional<StoreProblem> problem) {
    storeFailure_ = problem;
    showStoreProblem();
}

void AppModel::setHistoryFileMissing(bool missing) {
    historyFileMissing_ = missing;
    showStoreProblem();
}

// A store failure takes precedence; a missing history file shows as moved only when there is no
// failure.
void AppModel::showStoreProblem() {
    std::optional<StoreProblem> shown = storeFailure_;
    if (!shown && historyFileMissing_) {
        shown = StoreProblem::moved;
    }
    if (std::exchange(storeProblem_, shown) != shown) {
        emit storeProblemChanged();
    }
}

void AppModel::recordSettingsSave(const std::optional<std::string>& failure) {
    // E.g. the first failure logs an error and emits; a second failure returns here; the next
    // success logs recovery and emits again.
    if (failure.has_value() == settingsUnsaved_) {
        return;  // once per episode: each later write fails (or works) the same way
    }
    settingsUnsaved_ = failure.has_value();
    if (failure) {
        loggers_.app.error("Could not save settings: %s", {*failure});
    } else {
        loggers_.app.info("Settings are saved again");
    }
    emit settingsUnsavedChanged();
}

std::vector<std::string> AppModel::saveProblemTexts() const {
    // Store problem first, then the settings text; empty when neither applies.
    std::vector<std::string> texts;
    if (storeProblem_) {
        texts.push_back(storeProblemText(*storeProblem_));
    }
    if (settingsUnsaved_) {
        texts.push_back(settingsUnsavedText);
    }
    return texts;
}

// --- Status texts and the download estimate -------------------------------

std::string AppModel::searchStatusText() const {
    return StatusTexts::searchStatusText(modelState_, unindexedCount_, imageModelProgress_);
}

std::optional<double> AppModel::overallProgress() const {
    return StatusTexts::overallProgress(modelState_, imageModelProgress_);
}

std::string AppModel::modelStatusText() const {
    return StatusTexts::modelStatusText(modelState_, imageModelProgress_, downloadSecondsLeft_);
}

void AppModel::updateDownloadEstimate() {
    // setDownloadSecondsLeft emits only when the estimate actually changes.
    setDownloadSecondsLeft(downloadEstimate_.update(overallProgress()));
}

// --- Start-up ---------------------------------------------------------------

void AppModel::step(std::string_view name) {
    // startupStep is optional; without it steps are silent.
    if (options_.startupStep) {
        options_.startupStep(name);
    }
}

void AppModel::beginTask(std::string_view name) {
    step(name);
    tasks_.emplace_back(name);
}

void AppModel::start() {
    // Calling start() again after the database opened does nothing.
    if (database_) {
        return;
    }
    if (!openDatabase()) {
        return;
    }
    // The image store's root doubles as the data directory, under which the Models folder is
    // placed.
    const std::filesystem::path dataDirectory = imageStore_->rootURL();
    createServices(dataDirectory);
    // Smart search is enabled at start-up only when the user is onboarded and wants the models.
    if (settings_->onboarded() && settings_->modelsWanted()) {
        step("enableSmartSearch");
        enableSmartSearch();
    }
    startTasks();
    startWatcher();
    sweepOrphanImages();
    loggers_.app.info("Capture started; pasteboard access behavior: %s",
                      {accessBehaviorName(accessBehavior_)});
}

bool AppModel::openDatabase() {
    step("openDatabase");
    try {
        // An injected dataDirectory callback overrides the default location.
        const std::filesystem::path directory =
            options_.dataDirectory ? options_.dataDirectory() : AppDatabase::defaultDirectory();
        database_ = std::make_unique<AppDatabase>(directory, DatabasePool::Options{}, loggers_.app);
        imageStore_.emplace(directory, services_.imageCodec);
        return true;
    } catch (const std::exception& error) {
        // The error text is published for the UI and logged; start() then stops with no services
        // running.
        setStartupError(std::string(error.what()));
        loggers_.app.fault("Could not open the clip database: %s", {error.what()});
        return false;
    }
}

void AppModel::createServices(const std::filesystem::path& dataDirectory) {
    step("captureService");
    // An injected captureActor is passed through when present; otherwise the service uses its own
    // default.
    captureService_ =
        options_.captureActor
            ? std::make_unique<ClipCaptureService>(*database_, *imageStore_, *options_.captureActor)
            : std::make_unique<ClipCaptureService>(*database_, *imageStore_);
    step("modelDownloader");
    const std::filesystem::path modelsDirectory = dataDirectory / "Models";
    const ModelDownloader::Options files =
        options_.smartSearch.modelFiles.value_or(ModelDownloader::Options());
    auto models = std::make_unique<ModelDownloader>(modelsDirectory, services_.http, files);
    step("indexHelper");
    std::shared_ptr<IndexHelperClient> helper = options_.indexHelper;
    // An injected helper takes precedence; otherwise an IndexHelper is built from the text model
    // and trimmed vision projector paths inside the Models directory.
    if (!helper) {
        helper = std::make_shared<IndexHelper>(
            (modelsDirectory / files.textModel.name).string(),
            (modelsDirectory / files.trimmedVisionProjector.name).string(), services_.launcher,
            services_.clock, loggers_.indexing);
    }
    // Assigned only after both objects are built, so a throw above leaves models_ and helper_
    // unchanged.
    models_ = std::move(models);
    helper_ = std::move(helper);
}

void AppModel::startTasks() {
    startRetentionLoop();
    watchOCRBacklog();
    watchSourceApps();
    runImageBackfill();
    step("captureJobQueue");
    // Created before extraction and the capture consumer start, which are called right after it.
    jobs_ = std::make_unique<CaptureJobQueue>(loggers_.capture);
    startExtraction();
    startCaptureConsumer();
    watchWake();
    watchActivation();
    watchRecentClips();
    step("recordPreviousApp");
    recordPreviousApp();
    watchFrontmostApp();
}

void AppModel::startWatcher() {
    step("pasteboardWatcher");
    // The QPointer becomes null when the model is destroyed, so a pasteboard change reported
    // afterwards is dropped instead of reaching a dead object.
    QPointer<AppModel> self(this);
    auto watcher = std::make_unique<PasteboardWatcher>(
        services_.pasteboard, services_.clock, services_.main, [self](Pasteboard& pasteboard) {
            if (self) {
                self->handlePasteboardChange(pasteboard);
            }
        });
    watcher->start();
    // Started before it is stored in watcher_.
    watcher_ = std::move(watcher);
}

std::unique_ptr<SearchStream> AppModel::searchStream(std::string query, ClipFilter filter,
                                                     ClipSort sort, std::int64_t limit) {
    // Before the database has opened there is nothing to search, so callers get null.
    if (!database_) {
        return nullptr;
    }
    // A new SearchService is set up on each call over the database, clock, semantic_ and
    // searchWorkers_, and handed to the stream with the query, filter, sort and limit.
    SearchService service(*database_, services_.clock, semantic_, searchWorkers_);
    service.setLogger(loggers_.app);
    return std::make_unique<SearchStream>(service, services_.main, std::move(query),
                                          std::move(filter), sort, limit);
}

}  // namespace quillark
