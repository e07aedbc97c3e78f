#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchVectors.h"
#include "BenchWords.h"
#include "platform/Sha256.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/VectorIndex.h"
#include "store/AppDatabase.h"

namespace quillark::bench {

// The generated clips the search benchmarks share: text clips of 14 made-up
// words from a 20,000-word vocabulary, one a minute up to `now`, each with a
// unit vector (ids 1..clips in insertion order), in a temporary folder that
// goes with the corpus.
struct Corpus {
    static constexpr int width = 512;
    static constexpr int vocabulary = 20000;
    static constexpr int wordsPerClip = 14;

    std::filesystem::path folder;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<VectorIndex> index;
    std::vector<float> query;

    ~Corpus() {
        index.reset();
        database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// With `pinnedEvery`, every clip whose index is a multiple of it is pinned.
inline std::unique_ptr<Corpus> buildCorpus(int clips, Date now, int pinnedEvery = 0) {
    auto corpus = std::make_unique<Corpus>();
    std::string pattern = (std::filesystem::temp_directory_path() / "quillark-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    corpus->folder = pattern;
    corpus->database = std::make_unique<AppDatabase>(corpus->folder);
    WordSource words(42, Corpus::vocabulary);
    for (int start = 0; start < clips; start += 50000) {
        corpus->database->writer().write([&](Connection& db) {
            for (int i = start; i < std::min(clips, start + 50000); ++i) {
                Clip clip;
                std::string text;
                for (int w = 0; w < Corpus::wordsPerClip; ++w) {
                    text += (w > 0 ? " " : "") + word(words.next());
                }
                clip.createdAt = now - std::chrono::minutes(clips - i);
                clip.lastUsedAt = clip.createdAt;
                clip.text = text;
                clip.byteSize = static_cast<std::int64_t>(text.size());
                clip.contentHash = Sha256::hexDigestOf(std::to_string(i) + text);
                clip.pinned = pinnedEvery > 0 && i % pinnedEvery == 0;
                AppDatabase::insertClip(db, std::move(clip));
            }
        });
    }
    corpus->index =
        std::make_shared<VectorIndex>(std::make_shared<CblasVectorMath>(), Corpus::width);
    VectorSource vectors(11);
    auto locked = corpus->index->lock();
    for (int start = 0; start < clips; start += 10000) {
        locked.upsert(
            vectors.entries(start + 1, std::min(clips, start + 10000) + 1, Corpus::width));
    }
    corpus->query = VectorSource(3).unitVector(Corpus::width);
    return corpus;
}

}  // namespace quillark::bench
