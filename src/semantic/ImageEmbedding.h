#pragma once

#include <filesystem>
#include <optional>

#include "semantic/EmbeddingProvider.h"

namespace quillark {

// Embeds image files into the text vectors' space; the index helper client is
// the implementation. A call blocks until the answer is there and may take
// seconds; implementations must allow calls from any thread.
class ImageEmbedding {
  public:
    virtual ~ImageEmbedding() = default;

    // The vector of the image file, or nothing when the answer carried none.
    // Throws EmbedError (the helper quit, the helper's own error text).
    virtual std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image) = 0;
};

}  // namespace quillark
