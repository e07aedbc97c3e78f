/*
 * Keeps every clip vector as one row of a contiguous matrix, row r at offset r * width, with
 * ids[r] and rows[id] == r kept in step, and scores a query against all rows at once. Every
 * storage access goes through Locked, which holds the index mutex. upsert appends rows or
 * overwrites them in place and never moves or removes one, so a row number stays valid. search
 * fills a similarity buffer, takes the mean and deviation over all rows, and keeps the best k rows
 * above the threshold; similarity and dot read single rows afterwards. decodeVector and
 * encodeVector convert between stored blobs and floats.
 */
#include "search/VectorIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quillark {

namespace {

// True for an empty vector as well.
bool allFinite(const std::vector<float>& vector) {
    return std::all_of(vector.begin(), vector.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

VectorIndex::VectorIndex(std::shared_ptr<const VectorMath> math, int dimensions)
    : dimensions_(dimensions), math_(std::move(math)) {
    if (dimensions_ <= 0) {
        throw std::invalid_argument("vector index width must be positive");
    }
    if (math_ == nullptr) {
        throw std::invalid_argument("vector index needs its vector math");
    }
}

VectorIndex::Locked::Locked(VectorIndex& index)
    : lock_(index.mutex_), index_(&index), storage_(&index.storage_) {}

// First pass sizes the reservation; it may overcount (an id repeated in entries, a non-finite
// vector), which only makes the reservation larger.
void VectorIndex::Locked::upsert(const std::vector<Entry>& entries) {
    const auto width = static_cast<std::size_t>(index_->dimensions_);
    Storage& storage = *storage_;
    std::size_t added = 0;
    for (const auto& [id, vector] : entries) {
        if (vector.size() == width && !storage.rows.contains(id)) {
            ++added;
        }
    }
    // One reservation for a whole load; the indexer's small batches grow the
    // matrix geometrically instead of copying it on every batch.
    const std::size_t needed = storage.matrix.size() + added * width;
    if (needed > storage.matrix.capacity()) {
        // Capacity 1024 floats and 1536 needed reserves max(1536, 2048) = 2048; an empty matrix
        // reserves exactly what is needed.
        const std::size_t doubled = storage.matrix.empty() ? 0 : storage.matrix.capacity() * 2;
        storage.matrix.reserve(std::max(needed, doubled));
    }
    for (const auto& [id, vector] : entries) {
        if (vector.size() != width || !allFinite(vector)) {
            continue;
        }
        // Overwriting in place keeps the row number, so a similarity buffer from an earlier search
        // still lines up with it.
        if (auto found = storage.rows.find(id); found != storage.rows.end()) {
            std::copy(vector.begin(), vector.end(), storage.matrix.begin() + found->second * width);
            continue;
        }
        if (storage.ids.size() >= static_cast<std::size_t>(INT_MAX)) {
            continue;  // the matrix routine counts rows in a 32-bit int
        }
        // The new row number is ids.size() before the push, which keeps rows, ids and matrix
        // aligned.
        storage.rows.emplace(id, storage.ids.size());
        storage.ids.push_back(id);
        storage.matrix.insert(storage.matrix.end(), vector.begin(), vector.end());
    }
}

VectorIndex::SearchResult VectorIndex::Locked::search(std::span<const float> query,
                                                      const IdSet* allowed, int k, float x,
                                                      std::vector<float>* kept) {
    const Storage& storage = *storage_;
    const std::size_t count = storage.ids.size();
    if (kept != nullptr) {
        kept->clear();
    }
    // An empty index or a query of the wrong width gives no hits and a mean and deviation of 0;
    // `kept` is already cleared.
    if (count == 0 || query.size() != static_cast<std::size_t>(index_->dimensions_)) {
        return {};
    }
    // A caller's buffer outlives the mutex for later similarity reads; otherwise the index's own
    // scratch is reused.
    auto& similarities = kept != nullptr ? *kept : index_->similarities_;
    similarities.assign(count, 0.0f);
    index_->math_->matrixVectorProduct(storage.matrix, query, similarities);
    const VectorMath::Statistics statistics = index_->math_->meanAndDeviation(similarities);
    // With a mean of 0.2, a deviation of 0.1 and x of 1.5, the threshold is 0.35.
    const float threshold = statistics.mean + x * statistics.deviation;

    // The best k passing rows by (similarity, row), kept in a heap whose top
    // is the worst of them: exactly the first k of a stable sort of every
    // passing row by similarity, while most rows of a large index only meet
    // one comparison with that top. A NaN similarity (or threshold) fails
    // the comparisons, as it should.
    const auto limit = static_cast<std::size_t>(std::max(k, 0));
    auto better = [](const Passing& a, const Passing& b) {
        return a.similarity > b.similarity || (a.similarity == b.similarity && a.row < b.row);
    };
    auto& best = index_->passing_;
    best.clear();
    auto consider = [&](float similarity, std::size_t row) {
        if (!(similarity >= threshold)) {
            return;
        }
        const Passing candidate{similarity, row};
        if (best.size() < limit) {
            best.push_back(candidate);
            std::push_heap(best.begin(), best.end(), better);
        } else if (limit > 0 && better(candidate, best.front())) {
            std::pop_heap(best.begin(), best.end(), better);
            best.back() = candidate;
            std::push_heap(best.begin(), best.end(), better);
        }
    };
    // With 1000 rows and 200 allowed ids (fewer than 250), each allowed id is looked up directly;
    // ids without a row are skipped.
    if (allowed != nullptr && allowed->size() < count / 4) {
        // Few allowed clips: look up their rows rather than every row's clip.
        for (const std::int64_t id : *allowed) {
            if (const auto found = storage.rows.find(id); found != storage.rows.end()) {
                consider(similarities[found->second], found->second);
            }
        }
    } else {
        for (std::size_t row = 0; row < count; ++row) {
            // The cheap test first: most rows fail the threshold.
            if (similarities[row] >= threshold &&
                (allowed == nullptr || allowed->contains(storage.ids[row]))) {
                consider(similarities[row], row);
            }
        }
    }
    // Sorting the heap with `better` puts the best first, and equal similarities come in row
    // order.
    std::sort_heap(best.begin(), best.end(), better);
    // The mean and deviation are over every row, not only the hits.
    SearchResult result{{}, statistics.mean, statistics.deviation};
    result.hits.reserve(best.size());
    for (const Passing& hit : best) {
        result.hits.push_back({storage.ids[hit.row], hit.similarity});
    }
    return result;
}

std::optional<float> VectorIndex::Locked::dot(std::int64_t id, std::span<const float> query) const {
    const auto width = static_cast<std::size_t>(index_->dimensions_);
    if (query.size() != width) {
        return std::nullopt;
    }
    const auto found = storage_->rows.find(id);
    if (found == storage_->rows.end()) {
        return std::nullopt;
    }
    const std::span<const float> row(storage_->matrix.data() + found->second * width, width);
    return index_->math_->dot(query, row);
}

// A row overwritten after the search still reports the similarity that the search computed.
std::optional<float> VectorIndex::Locked::similarity(std::int64_t id,
                                                     const std::vector<float>& similarities,
                                                     std::span<const float> query) const {
    const auto found = storage_->rows.find(id);
    if (found == storage_->rows.end()) {
        return std::nullopt;
    }
    // Rows are only appended, so a row the search saw keeps its place.
    if (found->second < similarities.size()) {
        return similarities[found->second];
    }
    return dot(id, query);
}

// Hits with equal similarity keep their input order.
void VectorIndex::sortHits(std::vector<Hit>& hits) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.similarity > b.similarity; });
}

// A 10-byte blob gives 2 floats and drops the last 2 bytes; memcpy avoids assuming the blob is
// aligned for floats.
std::vector<float> VectorIndex::decodeVector(std::span<const std::uint8_t> blob) {
    std::vector<float> vector(blob.size() / sizeof(float));
    if (!vector.empty()) {
        std::memcpy(vector.data(), blob.data(), vector.size() * sizeof(float));
    }
    return vector;
}

// 512 floats become 2048 bytes, in native byte order, matching decodeVector.
std::vector<std::uint8_t> VectorIndex::encodeVector(std::span<const float> vector) {
    std::vector<std::uint8_t> blob(vector.size() * sizeof(float));
    if (!blob.empty()) {
        std::memcpy(blob.data(), vector.data(), blob.size());
    }
    return blob;
}

}  // namespace quillark
