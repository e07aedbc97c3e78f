#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PowerMonitor.h"
#include "search/VectorIndex.h"
#include "semantic/EmbeddingProvider.h"
#include "store/Clip.h"

namespace quillark {

class AppDatabase;
class EmbeddingService;
class ImageStore;

// Gives the stored clips their vectors of the current model revision: up to 16
// pending clips a cycle (texts together, images one at a time through the
// index helper), each batch saved in one write and then added to the vector
// index, until nothing is pending. Holds no state between runs. Pauses while
// the machine is hot or a battery is low.
class Indexer {
  public:
    using Pair = VectorIndex::Entry;

    static constexpr std::int64_t kBatchSize = 16;
    static constexpr std::size_t kDocumentBodyLimit = 8000;
    static constexpr std::chrono::seconds kPauseRecheck{60};
    static constexpr std::int64_t kBatteryThresholdPercent = 20;

    Indexer(AppDatabase& database, EmbeddingService& embeddings, VectorIndex& index,
            const ImageStore& imageStore, const PowerMonitor& power, Clock& clock, Logger logger);

    // Runs until nothing is pending, a read or save fails, no model can be
    // loaded, or `stop` is requested (also while paused). Never throws.
    void run(std::stop_token stop = {});

    bool shouldPause() const;
    static bool shouldPause(ThermalState thermal,
                            const std::optional<std::vector<PowerSourceDescription>>& sources);

    // "title: <app name or none> | text: <first 8000 characters of the text, else the URL>".
    static std::string documentText(const Clip& clip);
    // Absent when no model could be loaded.
    std::optional<std::vector<Pair>> embedTextClips(const std::vector<Clip>& clips);
    // Absent when no image embedder is set, and when `stop` cut the request
    // short (the picture waits for the next run).
    std::optional<std::vector<Pair>> embedImageClip(const Clip& clip, std::stop_token stop);
    // Each clip's id with the vector at the same position, as many as the shorter list.
    static std::vector<Pair> pairVectors(const std::vector<Clip>& clips,
                                         const std::vector<EmbeddingVector>& vectors);

  private:
    // Waits while shouldPause(); false when stopped meanwhile.
    bool waitWhilePaused(std::stop_token stop);

    AppDatabase& database_;
    EmbeddingService& embeddings_;
    VectorIndex& index_;
    const ImageStore& imageStore_;
    const PowerMonitor& power_;
    Clock& clock_;
    Logger logger_;
};

}  // namespace quillark
