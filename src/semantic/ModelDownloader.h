#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/HttpClient.h"
#include "semantic/ModelFile.h"

namespace quillark {

// Puts model files into the models folder: resumable downloads checked by exact
// size and SHA-256, and the vision-only copy of the vision encoder file.
// Both calls block the calling thread (network, hashing, copying hundreds of
// megabytes), so they run on a background thread, never the main one.
class ModelDownloader {
  public:
    // Called with fractions of the whole file from the downloading thread, at
    // most once per whole percent, and with 1.0 once the file is in place.
    using Progress = std::function<void(double)>;

    struct Options {
        ModelFile visionProjector = ModelFile::visionProjector();
        ModelFile trimmedVisionProjector = ModelFile::trimmedVisionProjector();
        // A transfer that receives nothing for this long fails.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    };

    ModelDownloader(std::filesystem::path directory, std::shared_ptr<HttpClient> session);
    ModelDownloader(std::filesystem::path directory, std::shared_ptr<HttpClient> session,
                    Options options);

    const std::filesystem::path& directory() const { return directory_; }

    // Returns the path of the complete file, downloading the missing part of it
    // first. A file already there with the exact size is returned as it is.
    // Stopping `stop` cancels the transfer; what arrived stays in the ".part"
    // file for the next call.
    std::filesystem::path download(const ModelFile& file, const Progress& progress,
                                   std::stop_token stop = {}) const;

    // Returns the path of the vision-only encoder file, downloading the full
    // file and trimming it first when needed. `progress` gets the full file's
    // download fractions.
    std::filesystem::path prepareImageModel(const Progress& progress,
                                            std::stop_token stop = {}) const;

  private:
    std::filesystem::path directory_;
    std::shared_ptr<HttpClient> session_;
    Options options_;
};

}  // namespace quillark
