#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/Observation.h"
#include "platform/BackgroundTasks.h"

namespace quillark {

class AppModel;
class EmbeddingService;
class Indexer;
class ModelLoadCheck;
class VectorIndex;
class WakeSignal;

// Smart search's lifecycle inside the application model: turning it on (the
// text model's download, the stored vectors, the embedding model's load, the
// switch to ready or failed), the indexing loop and the index watchers, the
// vision encoder's preparation, the progress reports, and the deletion of the
// models. Lives on the GUI thread with the model; every blocking step runs as
// a background job whose result comes back to the GUI thread.
//
// Each preparation carries a generation number, and only the current one may
// change the model's state: a preparation that a deletion cancelled (or that a
// newer one replaced) changes nothing when one of its steps ends late.
class SmartSearch {
  public:
    explicit SmartSearch(AppModel& model);
    ~SmartSearch();
    SmartSearch(const SmartSearch&) = delete;
    SmartSearch& operator=(const SmartSearch&) = delete;

    void enable();
    void deleteModels();
    std::int64_t diskUsage() const;

    // Handles in the task list: the preparation, then (once ready) the
    // indexing loop and the text watcher. Empty while Smart search is neither
    // being prepared nor running.
    std::size_t taskCount() const { return tasks_.size(); }

  private:
    // One handle of the task list: a background job, an index watcher, or
    // (for the preparation) whichever of the two it is running.
    struct Task {
        BackgroundTasks::Handle job;
        Observation watcher;
        void cancel();
    };

    // What a preparation has made so far, shared with its background jobs.
    struct Prepared {
        std::shared_ptr<VectorIndex> index;
        std::shared_ptr<EmbeddingService> embeddings;
        std::shared_ptr<WakeSignal> wake;
    };

    using Generation = std::uint64_t;

    bool current(Generation generation) const { return generation == generation_; }
    // Posts `job` to the GUI thread, where it runs while this object lives.
    void onMain(std::function<void()> job) const;

    void prepare(Generation generation);
    void downloadFailed(Generation generation, const std::exception_ptr& error);
    void loadModel(Generation generation, const std::filesystem::path& modelFile);
    void modelLoaded(Generation generation, const Prepared& prepared, bool loaded);
    void startIndexing(const Prepared& prepared);
    void prepareImageModel(Generation generation, const Prepared& prepared);
    void imageModelPrepared(Generation generation, const Prepared& prepared, bool ready);
    Observation watchIndex(bool includeImages, std::shared_ptr<WakeSignal> wake);

    void reportDownloadProgress(Generation generation, double fraction) const;
    void reportImageModelProgress(Generation generation, double fraction) const;

    AppModel& model_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Generation generation_ = 0;
    std::vector<Task> tasks_;
    // Kept for the whole run, so a model file that loaded once in a child is
    // not tried there again after an idle unload or a new preparation.
    std::shared_ptr<ModelLoadCheck> loadCheck_;
};

}  // namespace quillark
