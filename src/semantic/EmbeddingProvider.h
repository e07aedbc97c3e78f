#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillark {

// One embedding: the pooled model output, cut to at most 512 floats and scaled
// to unit length (an all-zero output stays zero).
using EmbeddingVector = std::vector<float>;

// Turns texts into vectors. Not synchronised: one caller at a time owns it (in
// the application that is the embedding service's executor).
class EmbeddingProvider {
  public:
    virtual ~EmbeddingProvider() = default;

    // One vector per text, in the order given; throws EmbedError.
    virtual std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) = 0;

    // A second provider for search queries that shares this one's loaded model
    // but runs its passes independently, even while this one is in a pass; none
    // when the provider has no such thing. Throws EmbedError.
    virtual std::shared_ptr<EmbeddingProvider> makeQueryEmbedder() { return nullptr; }
};

}  // namespace quillark
