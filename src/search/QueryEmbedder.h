#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillark {

// What the search needs of the embedding service: the vector of a query. The
// service above implements it; the search never sees the model.
class QueryEmbedder {
  public:
    using Vector = std::vector<float>;
    using Completion = std::function<void(std::optional<Vector>)>;

    virtual ~QueryEmbedder() = default;

    // Embeds the (already trimmed) query on the embedder's own executor and
    // calls `done` exactly once, from any thread, with the vector; with none
    // when the model is not loaded (the call may start loading it) or the
    // query cannot be embedded.
    virtual void queryVector(std::string query, Completion done) = 0;

    // The same for a query whose answer may stop mattering (its stream ended
    // while it waited): when `wanted` says no by the time the embedder gets to
    // it, nothing is computed and `done` gets none.
    using Wanted = std::function<bool()>;
    virtual void queryVectorIfWanted(std::string query, Wanted wanted, Completion done) {
        if (wanted && !wanted()) {
            done(std::nullopt);
            return;
        }
        queryVector(std::move(query), std::move(done));
    }
};

}  // namespace quillark
