#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/HttpClient.h"
#include "semantic/ModelFile.h"
#include "semantic/ModelFolder.h"

namespace quillark {

// Puts model files into the models folder: resumable downloads checked by exact
// size and SHA-256, and the vision-only copy of the vision encoder file.
// Both calls block the calling thread (network, hashing, copying hundreds of
// megabytes), so they run on a background thread, never the main one.
//
// The expected digest of a downloaded file is the one the build fixed; without
// one it is taken from the model host's record of the file (its Git LFS
// pointer), whose size must be the file's, and remembered beside the ".part"
// file so that a resumed download is checked against the same value. Without
// a fixed digest the trimmed file is accepted by its size and form, and its
// digest is remembered and checked whenever it is found again.
//
// Copies share one models folder; `removeEverything` empties it so that no
// write of a download stopped before it lands there afterwards.
class ModelDownloader {
  public:
    // Called with fractions of the whole file from the downloading thread, at
    // most once per whole percent, and with 1.0 once the file is in place.
    using Progress = std::function<void(double)>;

    struct Options {
        ModelFile textModel = ModelFile::textModel();
        ModelFile visionProjector = ModelFile::visionProjector();
        ModelFile trimmedVisionProjector = ModelFile::trimmedVisionProjector();
        // A transfer that receives nothing for this long fails.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    };

    ModelDownloader(std::filesystem::path directory, std::shared_ptr<HttpClient> session);
    ModelDownloader(std::filesystem::path directory, std::shared_ptr<HttpClient> session,
                    Options options);

    const std::filesystem::path& directory() const { return folder_->directory(); }
    const ModelFile& textModel() const { return options_.textModel; }

    // Returns the path of the complete file, downloading the missing part of it
    // first. A file already there with the exact size is returned as it is.
    // Stopping `stop` cancels the transfer; what arrived stays in the ".part"
    // file for the next call, and nothing more is written into the folder.
    std::filesystem::path download(const ModelFile& file, const Progress& progress,
                                   std::stop_token stop = {}) const;

    // Returns the path of the vision-only encoder file, downloading the full
    // file and trimming it first when needed. `progress` gets the full file's
    // download fractions.
    std::filesystem::path prepareImageModel(const Progress& progress,
                                            std::stop_token stop = {}) const;

    // Removes every entry of the models folder (errors ignored). Downloads must
    // be stopped first; one that is just writing is waited for.
    void removeEverything() const { folder_->removeEverything(); }
    // Bytes of everything in the models folder, unfinished downloads included.
    std::int64_t diskUsage() const { return folder_->diskUsage(); }

  private:
    std::string expectedDigest(const ModelFile& file, const std::filesystem::path& part,
                               std::stop_token stop) const;
    bool trimmedFileStillMatches(const std::filesystem::path& target) const;
    void verifyTrim(const std::filesystem::path& part, std::stop_token stop) const;

    std::shared_ptr<ModelFolder> folder_;
    std::shared_ptr<HttpClient> session_;
    Options options_;
};

}  // namespace quillark
