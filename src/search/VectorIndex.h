#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/VectorMath.h"
#include "search/IdSet.h"
#include "store/Clip.h"

namespace quillark {

class AppDatabase;
class Connection;

// The in-memory matrix of every current clip vector, scored against a query
// in one matrix-vector product. Rows are only added or overwritten; the row of
// a deleted clip stays until the index is built again, and searches drop it
// when they fetch the clips.
class VectorIndex {
  public:
    // The only revision of stored vectors that is read, counted or loaded.
    static constexpr std::string_view modelRevision =
        "embeddinggemma-2-Q8_0@bfcd298/llama-b11461/512d/v2";
    static constexpr int defaultDimensions = 512;

    using Entry = std::pair<std::int64_t, std::vector<float>>;

    struct Hit {
        std::int64_t id;
        float similarity;
        bool operator==(const Hit&) const = default;
    };

    struct SearchResult {
        std::vector<Hit> hits;
        float mean = 0;
        float deviation = 0;
    };

    struct Storage {
        std::vector<std::int64_t> ids;
        std::unordered_map<std::int64_t, std::size_t> rows;
        std::vector<float> matrix;
    };

    // The storage with the index's mutex held; every read and write of the
    // storage goes through one of these. Keep it no longer than the work
    // needs and never across a database access.
    class Locked {
      public:
        // Adds or overwrites rows. A vector of the wrong width, or one holding
        // a NaN or an infinity, is skipped: one such row would make the mean
        // of every later search NaN, and with it every threshold.
        void upsert(const std::vector<Entry>& entries);

        // The rows at or above mean + x * deviation, restricted to `allowed`
        // when given, best first (ties in row order), at most k of them. The
        // mean and deviation cover every row, also those `allowed` excludes.
        // With `similarities`, every row's similarity is left there in row
        // order, for `similarity` to read after the mutex is gone.
        SearchResult search(std::span<const float> query, const IdSet* allowed, int k, float x,
                            std::vector<float>* similarities = nullptr);

        // The clip's similarity as a search left it in `similarities`; for a
        // row added since, its dot product with the query. Absent without a row.
        std::optional<float> similarity(std::int64_t id, const std::vector<float>& similarities,
                                        std::span<const float> query) const;

        // The dot product of the query with the clip's row; absent without a
        // row or for a query of the wrong width.
        std::optional<float> dot(std::int64_t id, std::span<const float> query) const;

        std::size_t count() const { return storage_->ids.size(); }
        int dimensions() const { return index_->dimensions_; }
        const Storage& storage() const { return *storage_; }

      private:
        friend class VectorIndex;
        explicit Locked(VectorIndex& index);

        std::unique_lock<std::mutex> lock_;
        VectorIndex* index_;
        Storage* storage_;
    };

    explicit VectorIndex(std::shared_ptr<const VectorMath> math,
                         int dimensions = defaultDimensions);
    VectorIndex(const VectorIndex&) = delete;
    VectorIndex& operator=(const VectorIndex&) = delete;

    int dimensions() const { return dimensions_; }

    // Takes the mutex; released when the returned object goes.
    Locked lock() { return Locked(*this); }

    // Reads the stored vectors of `revision` (one read, before the mutex is
    // taken) and upserts them. Blocks: for worker threads. Throws the
    // database's error, leaving the index as it was.
    void load(AppDatabase& database, std::string_view revision = modelRevision);

    // --- Stored vectors: rows of "embeddings" ---

    // In one read, the clips still without a vector of `revision`: clips
    // without an image first, newest first. Image clips only with
    // includeImages. Blocks.
    static std::vector<Clip> pendingClips(AppDatabase& database, std::int64_t limit,
                                          bool includeImages,
                                          std::string_view revision = modelRevision);
    static std::int64_t pendingCount(Connection& db, bool includeImages,
                                     std::string_view revision = modelRevision);
    // Stores each vector (inside the caller's write), replacing the clip's row
    // of any revision; a clip deleted meanwhile gets nothing. An empty vector
    // marks a clip whose embedding failed. A vector holding a NaN or an
    // infinity is stored as failed too: it could never be searched.
    static void saveEmbeddings(Connection& db, const std::vector<Entry>& entries,
                               std::string_view revision = modelRevision);

    // Stable sort, highest similarity first.
    static void sortHits(std::vector<Hit>& hits);

    // The blob's bytes as native-order floats; a trailing partial float is
    // ignored.
    static std::vector<float> decodeVector(std::span<const std::uint8_t> blob);
    static std::vector<std::uint8_t> encodeVector(std::span<const float> vector);

  private:
    // A row that passed the threshold, before it is known to be among the best.
    struct Passing {
        float similarity;
        std::size_t row;
    };

    int dimensions_;
    std::shared_ptr<const VectorMath> math_;
    std::mutex mutex_;
    Storage storage_;
    // Scratch space of the searches, kept between them (under the mutex) so a
    // search over a million rows does not fault in fresh pages each time.
    std::vector<float> similarities_;
    std::vector<Passing> passing_;
};

}  // namespace quillark
