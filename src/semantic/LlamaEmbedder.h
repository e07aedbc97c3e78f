#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"
#include "semantic/EmbeddingProvider.h"
#include "semantic/LlamaLogSink.h"

struct llama_model;
struct llama_context;
struct llama_batch_ext;
struct llama_vocab;
struct mtmd_context;
struct mtmd_bitmap;

namespace quillark {

// Cuts a pooled vector to its first 512 values and scales it to unit length; an
// all-zero vector is returned unchanged and a shorter one keeps its length.
EmbeddingVector truncateAndNormalize(EmbeddingVector v);
// Every value divided by `divisor`.
EmbeddingVector divideVector(EmbeddingVector v, float divisor);

// The text model (and, in the index helper, the vision encoder) run through
// llama.cpp. One instance owns one loaded model and one batch; it is not
// synchronised, so one caller at a time must own it.
class LlamaEmbedder final : public EmbeddingProvider {
  public:
    static constexpr int kMaxSequences = 16;
    static constexpr int kMaxTokens = 2048;
    static constexpr std::size_t kVectorLength = 512;

    // Loads the model, creates the context and batch and warms up with two
    // passes; throws EmbedError. llama.cpp's own log lines go to `log`.
    LlamaEmbedder(const std::filesystem::path& modelFile, Log& log);
    ~LlamaEmbedder() override;
    LlamaEmbedder(const LlamaEmbedder&) = delete;
    LlamaEmbedder& operator=(const LlamaEmbedder&) = delete;

    std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override;

    // A second embedder on this one's loaded weights, with a context of its
    // own that holds one text per pass (up to the same 2048 tokens) and runs
    // on one thread, warmed up like this one. Both may run passes at the same time, so search
    // queries never wait behind an indexing pass. Throws EmbedError.
    std::shared_ptr<EmbeddingProvider> makeQueryEmbedder() override;

    // One vector for the image whose file holds `encodedImage` (PNG, JPEG,
    // ...), through the vision encoder file (loaded on the first image and
    // kept); throws EmbedError.
    EmbeddingVector embedImage(std::string_view encodedImage,
                               const std::filesystem::path& visionEncoder);
    // The same for the image file, read once; throws EmbedError.
    EmbeddingVector embedImageFile(const std::filesystem::path& image,
                                   const std::filesystem::path& visionEncoder);

    std::int64_t embeddingSize() const { return embeddingSize_; }
    std::int64_t rowSize() const { return rowSize_; }
    // Passes run since creation, the warm-up included.
    std::int64_t passes() const { return passes_; }

    std::vector<std::int32_t> tokenize(std::string_view text) const;

    // For makeQueryEmbedder only (the key is private).
    struct QueryKey {
      private:
        friend class LlamaEmbedder;
        QueryKey() = default;
    };
    LlamaEmbedder(QueryKey, std::shared_ptr<llama_model> model, Log& log);

  private:
    struct ModelDeleter {
        void operator()(llama_model* m) const;
    };
    struct ContextDeleter {
        void operator()(llama_context* c) const;
    };
    struct BatchDeleter {
        void operator()(llama_batch_ext* b) const;
    };
    struct MediaDeleter {
        void operator()(mtmd_context* m) const;
    };
    struct BitmapDeleter {
        void operator()(mtmd_bitmap* b) const;
    };
    using BitmapPtr = std::unique_ptr<mtmd_bitmap, BitmapDeleter>;

    // Context and batch for passes of at most `sequences` texts, run on
    // `threads` threads (llama.cpp's default when none); then the warm-up.
    void createContext(std::int32_t sequences, std::optional<std::int32_t> threads);
    void clearBatch();
    void placeToken(std::int32_t entry);
    std::vector<EmbeddingVector> process();
    EmbeddingVector pooledVector(std::int32_t sequence) const;
    mtmd_context* mediaContext(const std::filesystem::path& visionEncoder);
    BitmapPtr loadBitmap(std::string_view encodedImage, mtmd_context* ctx) const;

    Log& log_;
    LlamaBackend backend_;
    // Declared in the order of creation: destruction frees the vision encoder
    // context, the batch, the context and the model, in that order. The model
    // is shared with the query embedder and goes with the last of the two.
    std::shared_ptr<llama_model> model_;
    std::unique_ptr<llama_context, ContextDeleter> context_;
    std::unique_ptr<llama_batch_ext, BatchDeleter> batch_;
    std::unique_ptr<mtmd_context, MediaDeleter> media_;
    const llama_vocab* vocab_ = nullptr;
    std::int64_t embeddingSize_ = 0;
    std::int64_t rowSize_ = 0;
    std::int32_t maxSequences_ = kMaxSequences;
    std::int32_t sequences_ = 0;
    std::int64_t tokens_ = 0;
    std::int32_t position_ = 0;
    std::int64_t passes_ = 0;
};

}  // namespace quillark
