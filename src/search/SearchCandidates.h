#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/VectorIndex.h"
#include "store/Clip.h"

namespace quillark {

// The candidates of one search run, merged by clip identifier: keyword rows
// first, in rank order, then the clips that only the vector index found, in
// hit order. That order is the one equal scores keep.
class SearchCandidates {
  public:
    struct Scored {
        Clip clip;
        double score;
    };

    // Rows of the keyword query, best rank first: (clip, bm25 rank).
    void addKeywordRows(std::vector<std::pair<Clip, double>> rows);

    // The identifiers of `hits` that are not yet candidates, in hit order.
    std::vector<std::int64_t> missing(const std::vector<VectorIndex::Hit>& hits) const;

    // Clips fetched for the `missing` identifiers (in any order, some perhaps
    // gone); they join with keyword score 0, in the order of `missing`.
    void addSemanticClips(const std::vector<std::int64_t>& missing, std::vector<Clip> fetched);

    std::vector<std::int64_t> ids() const;

    // Normalises the similarities of the candidates that have a row in the
    // index between the mean and the best hit; the others keep 0.
    void setSimilarities(const std::unordered_map<std::int64_t, float>& similarities,
                         std::optional<float> firstHit, float mean);

    std::vector<Scored> scored(Date now) const&;
    std::vector<Scored> scored(Date now) &&;
    // Stable, highest score first.
    static void sortByScore(std::vector<Scored>& results);
    // The clips of the best `limit` scores; the candidates are used up.
    std::vector<Clip> best(Date now, std::size_t limit) &&;

    std::size_t size() const { return candidates_.size(); }

  private:
    struct Candidate {
        Clip clip;
        double keyword;
        double semantic = 0;
    };

    void add(Clip clip, double keyword);
    static double scoreOf(const Candidate& candidate, Date now);

    std::vector<Candidate> candidates_;
    std::unordered_map<std::int64_t, std::size_t> positions_;
};

}  // namespace quillark
