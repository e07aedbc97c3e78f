#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace quillark {

// The arithmetic of one hybrid search score: a normalised semantic similarity,
// a normalised keyword rank, the recency of last use and a bonus for pinned
// clips. A score lies between 0 and 1.1.
struct SearchScore {
    static constexpr int keywordCandidateLimit = 200;
    static constexpr int semanticCandidateCount = 200;
    static constexpr float thresholdFactor = 0.5f;
    static constexpr float minimumSpread = 1e-6f;
    static constexpr double recencyHalfLifeSeconds = 604800;
    static constexpr double semanticWeight = 0.55;
    static constexpr double keywordWeight = 0.30;
    static constexpr double recencyWeight = 0.15;
    static constexpr double pinnedBonus = 0.10;

    // bm25 rank (lower is better, matches below zero) as a share of the best
    // rank `minRank`; 1 for every row when no rank is below zero.
    static double keyword(double rank, double minRank) {
        return minRank < 0 ? rank / minRank : 1.0;
    }

    // How far the best hit lies above the mean, kept from reaching zero.
    static float spread(std::optional<float> firstHit, float mean) {
        const float spread = firstHit.value_or(0.0f) - mean;
        return spread <= minimumSpread ? minimumSpread : spread;
    }

    // A similarity's place between the mean (0) and the best hit (1).
    static double semantic(float similarity, float mean, float spread) {
        const float value = (similarity - mean) / spread;
        if (std::isnan(value) || value < 0) {
            return 0;
        }
        return value > 1 ? 1.0 : static_cast<double>(value);
    }

    // Halves every week since last use; a last use in the future counts as now.
    static double recency(std::chrono::system_clock::duration age) {
        const double seconds = std::chrono::duration<double>(age).count();
        return std::exp2(-std::max(seconds, 0.0) / recencyHalfLifeSeconds);
    }

    static double total(double keyword, double semantic, double recency, bool pinned) {
        const double bonus = pinned ? pinnedBonus : 0.0;
        return bonus +
               (recencyWeight * recency + (keywordWeight * keyword + semanticWeight * semantic));
    }
};

}  // namespace quillark
