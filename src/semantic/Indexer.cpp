#include "semantic/Indexer.h"

#include <cstdio>

#include "semantic/EmbeddingService.h"
#include "store/AppDatabase.h"
#include "store/ImageStore.h"
#include "store/UnicodeText.h"

namespace quillark {

namespace {

std::string secondsText(Clock::Duration elapsed) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f seconds",
                  std::chrono::duration<double>(elapsed).count());
    return text;
}

}  // namespace

Indexer::Indexer(AppDatabase& database, EmbeddingService& embeddings, VectorIndex& index,
                 const ImageStore& imageStore, const PowerMonitor& power, Clock& clock,
                 Logger logger)
    : database_(database),
      embeddings_(embeddings),
      index_(index),
      imageStore_(imageStore),
      power_(power),
      clock_(clock),
      logger_(logger) {}

void Indexer::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        if (!waitWhilePaused(stop)) {
            return;
        }
        const bool includeImages = embeddings_.images() != nullptr;
        std::vector<Clip> clips;
        try {
            clips = VectorIndex::pendingClips(database_, kBatchSize, includeImages);
        } catch (const std::exception& e) {
            logger_.error("Could not read clips to index: %s", {e.what()});
            return;
        }
        if (clips.empty()) {
            return;
        }
        std::vector<Clip> textClips;
        for (const Clip& clip : clips) {
            if (!clip.imagePath) {
                textClips.push_back(clip);
            }
        }
        // Pending clips come text first, so images are taken one per cycle and
        // only once no text is waiting.
        std::optional<std::vector<Pair>> pairs =
            textClips.empty() ? embedImageClip(clips.front(), stop) : embedTextClips(textClips);
        if (!pairs) {
            return;
        }
        try {
            database_.writer().write(
                [&](Connection& db) { VectorIndex::saveEmbeddings(db, *pairs); });
        } catch (const std::exception& e) {
            logger_.error("Could not save vectors: %s", {e.what()});
            return;
        }
        index_.lock().upsert(*pairs);
    }
}

bool Indexer::waitWhilePaused(std::stop_token stop) {
    while (shouldPause()) {
        if (!clock_.sleepFor(kPauseRecheck, stop)) {
            return false;
        }
    }
    return !stop.stop_requested();
}

bool Indexer::shouldPause() const {
    return shouldPause(power_.thermalState(), power_.powerSources());
}

bool Indexer::shouldPause(ThermalState thermal,
                          const std::optional<std::vector<PowerSourceDescription>>& sources) {
    if (thermal == ThermalState::serious || thermal == ThermalState::critical) {
        return true;
    }
    if (!sources) {
        return false;
    }
    for (const PowerSourceDescription& source : *sources) {
        if (source.state != kBatteryPowerState || !source.currentCapacity || !source.maxCapacity ||
            *source.maxCapacity <= 0) {
            continue;
        }
        if (*source.currentCapacity * 100 / *source.maxCapacity < kBatteryThresholdPercent) {
            return true;
        }
    }
    return false;
}

std::string Indexer::documentText(const Clip& clip) {
    const std::string name =
        clip.sourceAppName && !clip.sourceAppName->empty() ? *clip.sourceAppName : "none";
    std::string_view body;
    if (clip.text) {
        body = *clip.text;
    } else if (clip.url) {
        body = *clip.url;
    }
    const std::size_t cut = unicode::prefixOfCharacters(body, kDocumentBodyLimit);
    if (cut != std::string_view::npos) {
        body = body.substr(0, cut);
    }
    return "title: " + name + " | text: " + std::string(body);
}

std::optional<std::vector<Indexer::Pair>> Indexer::embedTextClips(const std::vector<Clip>& clips) {
    std::vector<std::string> documents;
    documents.reserve(clips.size());
    for (const Clip& clip : clips) {
        documents.push_back(documentText(clip));
    }
    try {
        std::optional<std::vector<EmbeddingVector>> vectors = embeddings_.embed(documents);
        if (!vectors) {
            return std::nullopt;
        }
        return pairVectors(clips, *vectors);
    } catch (const std::exception&) {
        // One bad document must not cost the others their vectors: go one by one.
    }
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::int64_t id = clips[i].id.value_or(0);
        try {
            std::optional<std::vector<EmbeddingVector>> vectors = embeddings_.embed({documents[i]});
            if (!vectors) {
                return std::nullopt;
            }
            pairs.emplace_back(id, vectors->empty() ? EmbeddingVector{} : vectors->front());
        } catch (const std::exception& e) {
            logger_.error("Clip %lld can't be embedded: %s", {id, e.what()});
            pairs.emplace_back(id, EmbeddingVector{});
        }
    }
    return pairs;
}

std::optional<std::vector<Indexer::Pair>> Indexer::embedImageClip(const Clip& clip,
                                                                  std::stop_token stop) {
    const std::int64_t id = clip.id.value_or(0);
    const Clock::Duration start = clock_.continuousNow();
    try {
        const std::filesystem::path file = imageStore_.fileURL(clip.imagePath.value_or(""));
        std::optional<EmbeddingVector> vector = embeddings_.embedImage(file);
        if (!vector) {
            return std::nullopt;
        }
        logger_.debug("Image %lld embedded in %{public}s",
                      {id, secondsText(clock_.continuousNow() - start)});
        return std::vector<Pair>{{id, std::move(*vector)}};
    } catch (const std::exception& e) {
        if (stop.stop_requested()) {
            // Cut short by quitting, not by this picture: it is tried again.
            return std::nullopt;
        }
        logger_.error("Image %lld can't be embedded: %s", {id, e.what()});
        return std::vector<Pair>{{id, EmbeddingVector{}}};
    }
}

std::vector<Indexer::Pair> Indexer::pairVectors(const std::vector<Clip>& clips,
                                                const std::vector<EmbeddingVector>& vectors) {
    std::vector<Pair> pairs;
    const std::size_t count = std::min(clips.size(), vectors.size());
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        pairs.emplace_back(clips[i].id.value_or(0), vectors[i]);
    }
    return pairs;
}

}  // namespace quillark
