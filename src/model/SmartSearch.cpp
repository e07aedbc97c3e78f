/*
 * Drives Smart search through its stages. enable posts a preparation that downloads the text
 * model, loads stored vectors and the embedding service, then starts an indexing loop with a
 * pending-count watcher, and finally prepares the image model, after which the text-only watcher
 * is swapped for one that includes images. Each enable and each delete bumps generation_, and
 * every completion checks it, so a stale stage changes nothing. The tasks_ list holds the
 * preparation at index 0, the indexing loop at 1 and the text watcher at 2, and cancelling a task
 * stops both its job and its observation. Posts to the GUI thread go through the weak pointer
 * alive_, which expires with this object.
 */
#include "model/SmartSearch.h"
#include "model/ErrorText.h"

#include <string>
#include <utility>

#include "model/AppModel.h"
#include "model/WakeSignal.h"
#include "search/VectorIndex.h"
#include "semantic/EmbeddingService.h"
#include "semantic/IndexHelperClient.h"
#include "semantic/Indexer.h"
#include "semantic/ModelDownloader.h"
#include "semantic/ModelLoadCheck.h"

namespace quillark {

namespace fs = std::filesystem;

namespace {

// These indices follow the push order: enable pushes the preparation task, then startIndexing
// pushes the loop (index 1) and the text watcher.
constexpr std::size_t kPreparation = 0;
constexpr std::size_t kTextWatcher = 2;

}  // namespace

void SmartSearch::Task::cancel() {
    job.cancel();
    watcher.cancel();
}

SmartSearch::SmartSearch(AppModel& model) : model_(model) {}

SmartSearch::~SmartSearch() {
    // Every job and observation is cancelled here, so none delivers to this object after it is
    // gone.
    for (auto& task : tasks_) {
        task.cancel();
    }
}

void SmartSearch::onMain(std::function<void()> job) const {
    std::weak_ptr<bool> alive = alive_;
    // The weak pointer is checked on the GUI thread when the job runs, not when it is posted.
    model_.services_.main.post([alive, job = std::move(job)] {
        if (!alive.expired()) {
            job();
        }
    });
}

// --- Enable and the preparation ---

void SmartSearch::enable() {
    // A non-empty list means a preparation or indexing is already under way; failures clear the
    // list, which lets enable start over.
    if (!tasks_.empty()) {
        return;
    }
    // Without a database, a models manager or a helper, nothing changes: the state and the
    // modelsWanted setting stay as they were.
    if (!model_.database() || !model_.models_ || !model_.helper_) {
        return;
    }
    model_.settings().setModelsWanted(true);
    model_.setModelState(ModelState::downloading(0));
    // For example, enable makes the generation 1, and a later deleteModels makes it 2; a download
    // finishing for generation 1 then fails current() and is ignored.
    const Generation generation = ++generation_;
    // This placeholder gives later stages a task at kPreparation whose job they can assign.
    tasks_.push_back(Task{});
    // Preparation is posted rather than run inline, and re-checked against the generation, so a
    // deleteModels before it runs prevents it.
    onMain([this, generation] {
        if (current(generation)) {
            prepare(generation);
        }
    });
}

void SmartSearch::prepare(Generation generation) {
    if (!model_.imageStore()) {
        return;
    }
    // A fetch supplied through the options is used as given; otherwise the text model is
    // downloaded through a copy of the models manager.
    SmartSearchOptions::Fetch fetch = model_.options_.smartSearch.downloadTextModel;
    if (!fetch) {
        fetch = [models = *model_.models_](const ModelDownloader::Progress& progress,
                                           std::stop_token stop) {
            return models.download(models.textModel(), progress, std::move(stop));
        };
    }
    std::weak_ptr<bool> alive = alive_;
    MainExecutor* main = &model_.services_.main;
    ModelDownloader::Progress progress = [this, alive, main, generation](double fraction) {
        // From the downloading thread: only the GUI thread touches the model.
        main->post([this, alive, generation, fraction] {
            if (!alive.expired()) {
                reportDownloadProgress(generation, fraction);
            }
        });
    };
    // Assigning to the preparation slot keeps the job cancellable through tasks_; on success, the
    // model file's path goes to loadModel.
    tasks_[kPreparation].job = model_.background_->run(
        [fetch, progress](std::stop_token stop) { return fetch(progress, std::move(stop)); },
        [this, generation](fs::path modelFile) {
            if (current(generation)) {
                loadModel(generation, modelFile);
            }
        },
        [this, generation](std::exception_ptr error) { downloadFailed(generation, error); });
}

void SmartSearch::downloadFailed(Generation generation, const std::exception_ptr& error) {
    if (!current(generation)) {
        return;
    }
    const std::string message = errorText(error);
    model_.setModelState(ModelState::failed(message));
    // Clearing the tasks lets a later enable start again.
    tasks_.clear();
    model_.loggers_.indexing.error("Model download failed: %s", {message});
}

void SmartSearch::loadModel(Generation generation, const fs::path& modelFile) {
    model_.setModelState(ModelState::loading());
    // A platform without either service goes down the failed-load path, so the state becomes
    // failed.
    if (!model_.services_.vectorMath || !model_.services_.power) {
        // A platform without vector arithmetic or power readings cannot search by meaning.
        modelLoaded(generation, Prepared{}, false);
        return;
    }
    auto index = std::make_shared<VectorIndex>(model_.services_.vectorMath);
    Log& log = model_.services_.log;
    Clock& clock = model_.services_.clock;
    // The load check is created on first use and shared by later loads.
    if (!loadCheck_) {
        loadCheck_ =
            std::make_shared<ModelLoadCheck>(model_.services_.launcher, model_.loggers_.indexing);
    }
    // The loader runs later on a background thread; log is captured by reference.
    EmbeddingService::Loader loader = [make = model_.options_.smartSearch.makeProvider, modelFile,
                                       check = loadCheck_,
                                       &log]() -> std::shared_ptr<EmbeddingProvider> {
        if (make) {
            return make(modelFile);
        }
        // A damaged file can abort llama.cpp; only a child process may find that out.
        check->verify(modelFile);
        return EmbeddingService::makeProvider(modelFile, log);
    };
    AppDatabase* database = model_.database();
    const Logger logger = model_.loggers_.indexing;
    using Loaded = std::pair<std::shared_ptr<EmbeddingService>, bool>;
    tasks_[kPreparation].job = model_.background_->run(
        [index, loader, database, logger, &clock, &log](std::stop_token) {
            try {
                // A failed vector load is only logged; the load still goes on.
                index->load(*database);
            } catch (const std::exception& error) {
                // Smart search goes on with what the index holds; the indexer
                // embeds the clips that still lack a vector.
                logger.error("Could not load vectors: %s", {error.what()});
            }
            auto embeddings = std::make_shared<EmbeddingService>(loader, clock, log);
            // The service is returned even when loading failed, so modelLoaded can release it.
            const bool loaded = embeddings->ensureLoaded();
            return Loaded(std::move(embeddings), loaded);
        },
        [this, generation, index](Loaded loaded) {
            modelLoaded(generation, Prepared{index, std::move(loaded.first), nullptr},
                        loaded.second);
        },
        [this, generation](std::exception_ptr) { modelLoaded(generation, Prepared{}, false); });
}

void SmartSearch::modelLoaded(Generation generation, const Prepared& prepared, bool loaded) {
    // A preparation cancelled or replaced meanwhile changes nothing, also when
    // its load failed: the newer preparation owns the state and the task list.
    if (!current(generation) || !loaded) {
        // As in deleteModels, the service is handed to background_->release rather than dropped
        // here.
        if (prepared.embeddings) {
            model_.background_->release(prepared.embeddings);
        }
        if (current(generation)) {
            model_.setModelState(ModelState::failed("The search model couldn't load"));
            tasks_.clear();
        }
        return;
    }
    model_.semantic_ = SearchService::Semantic{prepared.embeddings, prepared.index};
    model_.setModelState(ModelState::ready());
    // The vector count is read while holding the index's lock.
    const auto vectors = static_cast<std::int64_t>(prepared.index->lock().count());
    model_.loggers_.indexing.info("Semantic search ready with %ld vectors", {vectors});

    // One wake signal, added to a copy, is shared by the indexing loop and by whichever watcher is
    // active.
    Prepared running = prepared;
    running.wake = std::make_shared<WakeSignal>();
    startIndexing(running);
    prepareImageModel(generation, running);
}

void SmartSearch::startIndexing(const Prepared& prepared) {
    auto indexer = std::make_shared<Indexer>(
        *model_.database(), *prepared.embeddings, *prepared.index, *model_.imageStore(),
        *model_.services_.power, model_.services_.clock, model_.loggers_.indexing);
    Task loop;
    loop.job = model_.background_->run(
        [prepared, indexer](std::stop_token stop) {
            // Each wake runs one indexer pass; wait returns false once stop is requested, which
            // ends the loop.
            while (prepared.wake->wait(stop)) {
                indexer->run(stop);
            }
        },
        [] {}, [](std::exception_ptr) {});
    // This becomes index 1; the loop's result and errors are ignored.
    tasks_.push_back(std::move(loop));

    Task textWatcher;
    // Until the image model is ready, the watcher counts only clips that lack a text vector.
    textWatcher.watcher = watchIndex(false, prepared.wake);
    tasks_.push_back(std::move(textWatcher));
}

void SmartSearch::prepareImageModel(Generation generation, const Prepared& prepared) {
    model_.setImageModelProgress(0);
    SmartSearchOptions::Fetch fetch = model_.options_.smartSearch.prepareImageModel;
    if (!fetch) {
        fetch = [models = *model_.models_](const ModelDownloader::Progress& progress,
                                           std::stop_token stop) {
            return models.prepareImageModel(progress, std::move(stop));
        };
    }
    std::weak_ptr<bool> alive = alive_;
    MainExecutor* main = &model_.services_.main;
    ModelDownloader::Progress progress = [this, alive, main, generation](double fraction) {
        main->post([this, alive, generation, fraction] {
            if (!alive.expired()) {
                reportImageModelProgress(generation, fraction);
            }
        });
    };
    // The preparation slot is reused now that the load job has ended.
    tasks_[kPreparation].job = model_.background_->run(
        [fetch, progress](std::stop_token stop) { return fetch(progress, std::move(stop)); },
        [this, generation, prepared](fs::path) { imageModelPrepared(generation, prepared, true); },
        [this, generation, prepared](std::exception_ptr error) {
            if (current(generation)) {
                model_.loggers_.indexing.error("Image model unavailable: %s", {errorText(error)});
            }
            // This is called whatever the generation; imageModelPrepared does its own generation
            // check.
            imageModelPrepared(generation, prepared, false);
        });
}

void SmartSearch::imageModelPrepared(Generation generation, const Prepared& prepared, bool ready) {
    if (!current(generation)) {
        return;
    }
    // nullopt hides the image model's progress, whether the preparation succeeded or not.
    model_.setImageModelProgress(std::nullopt);
    if (!ready) {
        // Text clips go on being embedded; images wait for the next preparation.
        return;
    }
    std::shared_ptr<ImageEmbedding> helper = model_.helper_;
    tasks_[kPreparation].job =
        model_.background_->run([embeddings = prepared.embeddings,
                                 helper](std::stop_token) { embeddings->setImages(helper); },
                                [this, generation, wake = prepared.wake] {
                                    if (!current(generation)) {
                                        return;
                                    }
                                    // The watchers are swapped: the text-only one at index 2 is
                                    // cancelled, and the watcher that includes images takes the
                                    // preparation task's watcher slot, waking the same signal.
                                    tasks_[kTextWatcher].cancel();
                                    tasks_[kPreparation].watcher = watchIndex(true, wake);
                                },
                                [](std::exception_ptr) {});
}

Observation SmartSearch::watchIndex(bool includeImages, std::shared_ptr<WakeSignal> wake) {
    return model_.database()->writer().observe(
        [includeImages](Connection& db) { return VectorIndex::pendingCount(db, includeImages); },
        model_.services_.main,
        [this, wake](std::int64_t count) {
            // The count is set only when it differs, so an unchanged count is not stored again.
            if (count != model_.unindexedCount()) {
                model_.setUnindexedCount(count);
            }
            if (count > 0) {
                // A positive count wakes the indexing loop; a zero count leaves it waiting.
                wake->send();
            }
        },
        [this](std::exception_ptr error) {
            // Not restarted: nothing wakes the indexer until Smart search is
            // prepared again.
            model_.loggers_.indexing.error("Could not watch the index: %s", {errorText(error)});
        });
}

// --- Progress reports: late ones change nothing ---

void SmartSearch::reportDownloadProgress(Generation generation, double fraction) const {
    // Progress is applied only while the state is still downloading, so a late report cannot
    // overwrite loading, ready or failed.
    if (current(generation) && model_.modelState().is(ModelState::Case::downloading)) {
        model_.setModelState(ModelState::downloading(fraction));
    }
}

void SmartSearch::reportImageModelProgress(Generation generation, double fraction) const {
    // A value is present only while the image model is being prepared, so reports that arrive
    // after it ends are dropped.
    if (current(generation) && model_.imageModelProgress()) {
        model_.setImageModelProgress(fraction);
    }
}

// --- Delete and disk usage ---

void SmartSearch::deleteModels() {
    for (auto& task : tasks_) {
        task.cancel();
    }
    tasks_.clear();
    // Bumping the generation makes every completion still in flight see itself as stale.
    ++generation_;
    if (model_.semantic_) {
        // The embedding service joins its threads when it goes: not here.
        model_.background_->release(std::move(model_.semantic_->embeddings));
        model_.background_->release(std::move(model_.semantic_->index));
        model_.semantic_.reset();
    }
    model_.setImageModelProgress(std::nullopt);
    if (model_.unindexedCount() != 0) {
        model_.setUnindexedCount(0);
    }
    model_.setModelState(ModelState::notDownloaded());
    model_.settings().setModelsWanted(false);
    if (!model_.models_) {
        return;
    }
    // The downloads were stopped above; whatever they were writing lands
    // before this or not at all.
    model_.models_->removeEverything();
    model_.loggers_.indexing.info("Models deleted");
}

std::int64_t SmartSearch::diskUsage() const {
    // Without a models manager, the usage is 0.
    return model_.models_ ? model_.models_->diskUsage() : 0;
}

}  // namespace quillark
