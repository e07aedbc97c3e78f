#pragma once

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/ManualExecutor.h"
#include "platform/Sha256.h"
#include "store/AppDatabase.h"
#include "store/Clip.h"
#include "support/TempDir.h"

namespace quillark::test {

inline constexpr int kWidth = 512;

// A unit vector whose dot product with axisVector() is `similarity`; `side`
// picks the orthogonal direction that carries the rest.
inline std::vector<float> vectorWithSimilarity(float similarity, int side = 1) {
    std::vector<float> v(kWidth, 0.0f);
    v[0] = similarity;
    v[side] = std::sqrt(std::max(0.0f, 1.0f - similarity * similarity));
    return v;
}

inline std::vector<float> axisVector() {
    return vectorWithSimilarity(1.0f);
}

struct ClipSeed {
    std::string text;
    ClipKind kind = ClipKind::text;
    std::chrono::seconds age{0};
    bool pinned = false;
    std::optional<std::string> imagePath{};
    std::optional<std::string> url{};
};

// Inserts clips through the store and hands back their ids, in order.
// With `idStep`, the n-th clip (from 1) gets the identifier n * idStep.
inline std::vector<std::int64_t> insertClips(AppDatabase& database, Date now,
                                             const std::vector<ClipSeed>& seeds,
                                             std::int64_t idStep = 0) {
    return database.writer().write([&](Connection& db) {
        std::vector<std::int64_t> ids;
        for (const auto& seed : seeds) {
            Clip clip;
            if (idStep > 0) {
                clip.id = static_cast<std::int64_t>(ids.size() + 1) * idStep;
            }
            clip.createdAt = now - seed.age;
            clip.lastUsedAt = now - seed.age;
            clip.kind = seed.kind;
            if (!seed.text.empty())
                clip.text = seed.text;
            clip.url = seed.url;
            clip.imagePath = seed.imagePath;
            clip.pinned = seed.pinned;
            clip.contentHash =
                Sha256::hexDigestOf(seed.text + "#" + std::to_string(ids.size()) +
                                    seed.imagePath.value_or("") + seed.url.value_or(""));
            clip.byteSize = static_cast<std::int64_t>(seed.text.size());
            ids.push_back(*AppDatabase::insertClip(db, clip).id);
        }
        return ids;
    });
}

// Runs the executor's jobs until `done` holds (values arrive from pool threads).
inline bool runUntil(ManualExecutor& executor, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    executor.runAll();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        executor.runUntilIdle(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace quillark::test
