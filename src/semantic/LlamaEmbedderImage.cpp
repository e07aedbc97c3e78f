// The image half of LlamaEmbedder: the vision encoder turns a picture into rows
// of input embeddings that run through the text model's pooled pass like tokens.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include "platform/RegularFileReader.h"
#include "semantic/EmbedError.h"
#include "semantic/ImageResampling.h"
#include "semantic/LlamaEmbedder.h"
#include "semantic/MediaSniffer.h"
#include "store/ImageStore.h"

namespace quillark {

namespace {

// Passed to the vision encoder in mediaContext as its image_min_tokens and image_max_tokens
// settings; each embedding row it makes becomes one batch entry below.
constexpr int kMinImageTokens = 1;
constexpr int kMaxImageTokens = 1120;

// Lets a unique_ptr free the chunk list that mtmd_tokenize fills, both on return and on every
// throw in embedImage.
struct ChunksDeleter {
    void operator()(mtmd_input_chunks* c) const { mtmd_input_chunks_free(c); }
};

}  // namespace

EmbeddingVector LlamaEmbedder::embedImageFile(const std::filesystem::path& image,
                                              const std::filesystem::path& visionEncoder) {
    // Any failure of the read, or a file over ImageStore::maxSourceBytes as readAll handles it,
    // shows up as an empty optional and becomes EmbedError.
    const std::optional<std::string> bytes = RegularFileReader::readAll(
        image.string(), static_cast<std::size_t>(ImageStore::maxSourceBytes));
    if (!bytes) {
        throw EmbedError("Can't read the image");
    }
    return embedImage(*bytes, visionEncoder);
}

EmbeddingVector LlamaEmbedder::embedImage(std::string_view encodedImage,
                                          const std::filesystem::path& visionEncoder) {
    // Once loaded, media_ is returned for every later image, whatever visionEncoder path is
    // passed.
    mtmd_context* ctx = mediaContext(visionEncoder);
    const BitmapPtr bitmap = loadBitmap(encodedImage, ctx);

    const std::unique_ptr<mtmd_input_chunks, ChunksDeleter> chunks(mtmd_input_chunks_init());
    // The text is the marker alone, so the one bitmap takes its place and the chunks hold the
    // image plus any text tokens mtmd adds around it.
    const char* marker = mtmd_default_marker();
    const mtmd_input_text prompt{marker, std::strlen(marker), true, true};
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    const std::int32_t code = mtmd_tokenize(ctx, chunks.get(), &prompt, bitmaps, 1);
    if (code != 0) {
        throw EmbedError("Can't tokenize the image (" + std::to_string(code) + ")");
    }

    // The whole prompt is one sequence, positions running on across its chunks.
    clearBatch();
    // Every row and token below goes to sequence 0, so the counters are reset here for one
    // sequence starting at position 0.
    sequences_ = 1;
    tokens_ = 0;
    position_ = 0;
    // Chunks are placed in order, so text tokens and image rows keep their prompt order in the one
    // sequence.
    for (std::size_t i = 0; i < mtmd_input_chunks_size(chunks.get()); ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks.get(), i);
        // An image chunk is run through the encoder; its output holds count rows of rowSize_
        // floats, row j starting at j * rowSize_ (with a width of 768, row 3 starts at float
        // 2304).
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
            if (mtmd_encode_chunk(ctx, chunk) != 0) {
                throw EmbedError("The vision encoder failed");
            }
            const float* rows = mtmd_get_output_embd(ctx);
            if (rows == nullptr) {
                throw EmbedError("The vision encoder failed");
            }
            const std::size_t count = mtmd_input_chunk_get_n_tokens(chunk);
            const auto width = static_cast<std::size_t>(rowSize_);
            for (std::size_t j = 0; j < count; ++j) {
                // One row wrapped as a single input embedding for sequence 0.
                const llama_embd row{rows + j * width, 1, width};
                placeToken(llama_batch_ext_add_embd(batch_.get(), 0, row));
            }
        } else {
            std::size_t count = 0;
            const llama_token* ids = mtmd_input_chunk_get_tokens_text(chunk, &count);
            for (std::size_t j = 0; j < count; ++j) {
                placeToken(llama_batch_ext_add_token(batch_.get(), 0, ids[j]));
            }
        }
    }
    // process gives one vector per sequence; with sequences_ at 1, the front one is the image's.
    return std::move(process().front());
}

// A failed load leaves media_ empty, so the next image tries loading again.
mtmd_context* LlamaEmbedder::mediaContext(const std::filesystem::path& visionEncoder) {
    if (media_) {
        return media_.get();
    }
    mtmd_context_params params = mtmd_context_params_default();
    params.use_gpu = true;
    params.print_timings = false;
    params.warmup = true;
    params.image_min_tokens = kMinImageTokens;
    params.image_max_tokens = kMaxImageTokens;
    media_.reset(mtmd_init_from_file(visionEncoder.c_str(), model_.get(), params));
    if (!media_) {
        throw EmbedError("Can't load " + visionEncoder.filename().string());
    }
    return media_.get();
}

LlamaEmbedder::BitmapPtr LlamaEmbedder::loadBitmap(std::string_view encodedImage,
                                                   mtmd_context* ctx) const {
    // The helper's result holds a bitmap, a video context or neither.
    const mtmd_helper_bitmap_wrapper decoded = mtmd_helper_bitmap_init_from_buf(
        ctx, reinterpret_cast<const unsigned char*>(encodedImage.data()), encodedImage.size(),
        false, mtmd_helper_init_opt_default());
    BitmapPtr bitmap(decoded.bitmap);
    // The video context is freed before throwing, as nothing else owns it.
    if (decoded.video_ctx != nullptr) {
        mtmd_helper_video_free(decoded.video_ctx);
        throw EmbedError("Not an image");
    }
    // With no bitmap, a file's first bytes decide between the wrong kind of media and a broken or
    // unknown picture.
    if (!bitmap) {
        // This build's decoder knows neither video nor (without an audio
        // encoder) audio; such files are told apart by their first bytes.
        const std::span<const std::uint8_t> head(
            reinterpret_cast<const std::uint8_t*>(encodedImage.data()), encodedImage.size());
        throw EmbedError(isAudioOrVideoHeader(head) ? "Not an image" : "Can't read the image");
    }
    if (mtmd_bitmap_is_audio(bitmap.get())) {
        throw EmbedError("Not an image");
    }
    const int width = static_cast<int>(mtmd_bitmap_get_nx(bitmap.get()));
    const int height = static_cast<int>(mtmd_bitmap_get_ny(bitmap.get()));
    // No fitted size means the picture's proportions can't fit kImageTileBudget.
    const auto fitted = fittedImageSize(height, width, kImageTileBudget);
    if (!fitted) {
        throw EmbedError("Image too thin to embed");
    }
    const auto [fittedHeight, fittedWidth] = *fitted;
    // A picture that already fits is handed on without resampling.
    if (fittedHeight == height && fittedWidth == width) {
        return bitmap;
    }
    // The resized copy replaces the decoded bitmap, which is freed when this function returns.
    const std::vector<std::uint8_t> pixels =
        resampleRgb(mtmd_bitmap_get_data(bitmap.get()), width, height, fittedWidth, fittedHeight);
    BitmapPtr resized(mtmd_bitmap_init(static_cast<std::uint32_t>(fittedWidth),
                                       static_cast<std::uint32_t>(fittedHeight), pixels.data()));
    if (!resized) {
        throw EmbedError("Can't resize the image");
    }
    return resized;
}

}  // namespace quillark
