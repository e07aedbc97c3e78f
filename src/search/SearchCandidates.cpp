/*
 * Collects the candidates of one search, one per clip identifier, then scores and ranks them.
 * Keyword rows go in first with their share of the best bm25 rank, and vector hits that are not
 * yet present are fetched and appended with keyword 0. setSimilarities then fills each candidate's
 * semantic part, and scored or best combine it with recency and the pinned bonus. positions_ maps
 * each identifier to its index in candidates_, so insertion order is the tie order that the stable
 * sort keeps.
 */
#include "search/SearchCandidates.h"

#include <algorithm>

#include "search/SearchScore.h"

namespace quillark {

void SearchCandidates::add(Clip clip, double keyword) {
    // A clip without an identifier, or one already added, is dropped, so the first row for an
    // identifier wins: a keyword row beats a later semantic one.
    if (!clip.id || positions_.contains(*clip.id)) {
        return;
    }
    positions_.emplace(*clip.id, candidates_.size());
    candidates_.push_back({std::move(clip), keyword});
}

void SearchCandidates::addKeywordRows(std::vector<std::pair<Clip, double>> rows) {
    // The -1 is only used when the list is empty, and then the loop adds nothing. With ranks -4
    // and -2, minRank is -4, so the rows score 1 and 0.5.
    double minRank = -1;
    if (!rows.empty()) {
        minRank = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->second;
    }
    for (auto& [clip, rank] : rows) {
        add(std::move(clip), SearchScore::keyword(rank, minRank));
    }
}

std::vector<std::int64_t> SearchCandidates::missing(
    const std::vector<VectorIndex::Hit>& hits) const {
    std::vector<std::int64_t> ids;
    for (const auto& hit : hits) {
        if (!positions_.contains(hit.id)) {
            ids.push_back(hit.id);
        }
    }
    return ids;
}

void SearchCandidates::addSemanticClips(const std::vector<std::int64_t>& missing,
                                        std::vector<Clip> fetched) {
    // These pointers into `fetched` stay valid because the vector is not resized afterwards. Each
    // entry is erased once its clip is moved from, so a repeated identifier in `missing` finds
    // nothing.
    std::unordered_map<std::int64_t, Clip*> byId;
    for (auto& clip : fetched) {
        if (clip.id) {
            byId.emplace(*clip.id, &clip);
        }
    }
    for (std::int64_t id : missing) {
        if (auto found = byId.find(id); found != byId.end()) {
            add(std::move(*found->second), 0.0);
            byId.erase(found);
        }
    }
}

std::vector<std::int64_t> SearchCandidates::ids() const {
    std::vector<std::int64_t> ids;
    ids.reserve(candidates_.size());
    for (const auto& candidate : candidates_) {
        // Every candidate has an identifier, because add rejects clips without one.
        ids.push_back(*candidate.clip.id);
    }
    return ids;
}

void SearchCandidates::setSimilarities(const std::unordered_map<std::int64_t, float>& similarities,
                                       std::optional<float> firstHit, float mean) {
    const float spread = SearchScore::spread(firstHit, mean);
    for (auto& candidate : candidates_) {
        const auto found = similarities.find(*candidate.clip.id);
        candidate.semantic =
            found == similarities.end() ? 0.0 : SearchScore::semantic(found->second, mean, spread);
    }
}

double SearchCandidates::scoreOf(const Candidate& candidate, Date now) {
    const double recency = SearchScore::recency(now - candidate.clip.lastUsedAt);
    return SearchScore::total(candidate.keyword, candidate.semantic, recency,
                              candidate.clip.pinned);
}

std::vector<SearchCandidates::Scored> SearchCandidates::scored(Date now) const& {
    std::vector<Scored> results;
    results.reserve(candidates_.size());
    for (const auto& candidate : candidates_) {
        results.push_back({candidate.clip, scoreOf(candidate, now)});
    }
    return results;
}

std::vector<SearchCandidates::Scored> SearchCandidates::scored(Date now) && {
    std::vector<Scored> results;
    results.reserve(candidates_.size());
    for (auto& candidate : candidates_) {
        const double score = scoreOf(candidate, now);
        results.push_back({std::move(candidate.clip), score});
    }
    // The moved-from clips are cleared together with the identifier map, so the set is left empty.
    candidates_.clear();
    positions_.clear();
    return results;
}

void SearchCandidates::sortByScore(std::vector<Scored>& results) {
    std::stable_sort(results.begin(), results.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
}

std::vector<Clip> SearchCandidates::best(Date now, std::size_t limit) && {
    auto results = std::move(*this).scored(now);
    sortByScore(results);
    std::vector<Clip> clips;
    clips.reserve(std::min(limit, results.size()));
    for (std::size_t i = 0; i < results.size() && i < limit; ++i) {
        clips.push_back(std::move(results[i].clip));
    }
    return clips;
}

}  // namespace quillark
