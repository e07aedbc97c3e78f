// Smart search: turning it on, deleting its models, and their size on disk.
#include <filesystem>
#include <system_error>

#include "app/model/AppModel.h"
#include "app/model/SmartSearchState.h"
#include "semantic/ModelDownloader.h"

namespace quillark {

void AppModel::enableSmartSearch() {
    // Tasks already running mean Smart search is under way, so a repeat call does nothing.
    if (!semanticTasks_.empty()) {
        return;
    }
    // Without the database, the model store or the helper the call returns, and the wanted setting
    // stays as it was.
    if (!database_ || !models_ || !helper_) {
        return;
    }
    settings_->setModelsWanted(true);
    setModelState(ModelState::downloading(0));
}

void AppModel::deleteModels() {
    // The tasks are cancelled and dropped before the services and the model files go.
    for (auto& task : semanticTasks_) {
        task.cancel();
    }
    semanticTasks_.clear();
    if (semantic_) {
        // The embedding service joins its threads when it goes: not here.
        background_->release(std::move(semantic_->embeddings));
        background_->release(std::move(semantic_->index));
        semantic_.reset();
    }
    setImageModelProgress(std::nullopt);
    setUnindexedCount(0);
    setModelState(ModelState::notDownloaded());
    // Cleared even when there is no model store, so the choice is undone in every case.
    settings_->setModelsWanted(false);
    if (!models_) {
        return;
    }
    std::error_code error;
    // Each top-level entry is removed with everything under it. An entry that can't be removed is
    // skipped, while an error from the iterator itself ends the loop.
    for (std::filesystem::directory_iterator it(models_->directory(), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
    loggers_.indexing.info("Models deleted");
}

std::int64_t AppModel::modelsDiskUsage() const {
    // No model store is reported as zero bytes.
    if (!models_) {
        return 0;
    }
    std::int64_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(models_->directory(), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        // Only top-level entries are summed, and an entry whose size can't be read (a directory,
        // for one) adds nothing.
        const auto size = it->file_size(sizeError);
        if (!sizeError) {
            total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

}  // namespace quillark
