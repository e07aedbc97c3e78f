#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "semantic/EmbeddingProvider.h"
#include "semantic/ModelDownloader.h"

namespace quillark {

// What the application and its tests may choose for Smart search. Each call
// left empty is the real one over the model downloader and llama.cpp.
struct SmartSearchOptions {
    using Fetch = std::function<std::filesystem::path(const ModelDownloader::Progress& progress,
                                                      std::stop_token stop)>;

    // The model files and where they are downloaded from; the published ones
    // when not set.
    std::optional<ModelDownloader::Options> modelFiles;
    // Puts the text model in place and returns its path (blocks; honours `stop`).
    Fetch downloadTextModel;
    // Puts the vision-only encoder in place and returns its path (blocks).
    Fetch prepareImageModel;
    // The text embedder over the downloaded file; throws when it cannot load.
    std::function<std::shared_ptr<EmbeddingProvider>(const std::filesystem::path& modelFile)>
        makeProvider;
};

}  // namespace quillark
