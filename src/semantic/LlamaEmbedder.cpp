#include "semantic/LlamaEmbedder.h"

#include <cmath>
#include <string>

#include <llama.h>
#include <mtmd.h>

#include "semantic/EmbedError.h"
#include "semantic/LlamaLogSink.h"
#include "semantic/QueryText.h"

namespace quillark {

namespace {

// Asks for every layer on the accelerator; a CPU-only build ignores it.
constexpr std::int32_t kAllLayers = 999;

// Clears the batch and its counters when a pass ends, whichever way it ends.
template <typename Fn>
struct OnExit {
    Fn fn;
    ~OnExit() { fn(); }
};
template <typename Fn>
OnExit(Fn) -> OnExit<Fn>;

}  // namespace

void LlamaEmbedder::ModelDeleter::operator()(llama_model* m) const {
    llama_model_free(m);
}
void LlamaEmbedder::ContextDeleter::operator()(llama_context* c) const {
    llama_free(c);
}
void LlamaEmbedder::BatchDeleter::operator()(llama_batch_ext* b) const {
    llama_batch_ext_free(b);
}
void LlamaEmbedder::MediaDeleter::operator()(mtmd_context* m) const {
    mtmd_free(m);
}
void LlamaEmbedder::BitmapDeleter::operator()(mtmd_bitmap* b) const {
    mtmd_bitmap_free(b);
}

EmbeddingVector divideVector(EmbeddingVector v, float divisor) {
    for (float& x : v) {
        x /= divisor;
    }
    return v;
}

EmbeddingVector truncateAndNormalize(EmbeddingVector v) {
    if (v.size() > LlamaEmbedder::kVectorLength) {
        v.resize(LlamaEmbedder::kVectorLength);
    }
    double squares = 0.0;
    for (float x : v) {
        squares += static_cast<double>(x) * x;
    }
    if (squares > 0.0) {
        return divideVector(std::move(v), static_cast<float>(std::sqrt(squares)));
    }
    return v;
}

LlamaEmbedder::LlamaEmbedder(const std::filesystem::path& modelFile, Log& log)
    : log_(log), backend_(log) {
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = kAllLayers;
    if (llama_model* model = llama_model_load_from_file(modelFile.c_str(), modelParams)) {
        model_.reset(model, ModelDeleter{});
    } else {
        throw EmbedError("Can't load " + modelFile.filename().string());
    }
    createContext(kMaxSequences, std::nullopt);
}

LlamaEmbedder::LlamaEmbedder(QueryKey, std::shared_ptr<llama_model> model, Log& log)
    : log_(log), backend_(log), model_(std::move(model)) {
    // One thread: a pass of a short query is mostly reading the weights, and
    // ggml's threads wait for each other at every step, so while the indexer's
    // threads keep the cores busy a single thread finishes far sooner.
    createContext(1, 1);
}

std::shared_ptr<EmbeddingProvider> LlamaEmbedder::makeQueryEmbedder() {
    return std::make_shared<LlamaEmbedder>(QueryKey{}, model_, log_);
}

void LlamaEmbedder::createContext(std::int32_t sequences, std::optional<std::int32_t> threads) {
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = kMaxTokens;
    contextParams.n_batch = kMaxTokens;
    contextParams.n_ubatch = kMaxTokens;
    contextParams.n_seq_max = static_cast<std::uint32_t>(sequences);
    contextParams.pooling_type = LLAMA_POOLING_TYPE_MEAN;
    contextParams.embeddings = true;
    contextParams.kv_unified = true;
    if (threads) {
        contextParams.n_threads = *threads;
        contextParams.n_threads_batch = *threads;
    }
    context_.reset(llama_init_from_model(model_.get(), contextParams));
    if (!context_) {
        throw EmbedError("Can't create a llama.cpp context");
    }
    maxSequences_ = sequences;

    batch_.reset(llama_batch_ext_init(context_.get()));
    vocab_ = llama_model_get_vocab(model_.get());
    embeddingSize_ = llama_model_n_embd_out(model_.get());
    rowSize_ = llama_model_n_embd_inp(model_.get());

    // Two passes before the first caller's text, so its query is not the one
    // that pays for the first-run allocations.
    const std::vector<std::string> warmUp = {queryText("warm up")};
    embed(warmUp);
    embed(warmUp);
}

LlamaEmbedder::~LlamaEmbedder() = default;

std::vector<std::int32_t> LlamaEmbedder::tokenize(std::string_view text) const {
    const auto bytes = static_cast<std::int32_t>(text.size());
    std::vector<llama_token> ids(static_cast<std::size_t>(bytes) + 9, 0);
    std::int32_t count = llama_tokenize(vocab_, text.data(), bytes, ids.data(),
                                        static_cast<std::int32_t>(ids.size()), true, true);
    if (count < 0) {
        ids.assign(static_cast<std::size_t>(-count), 0);
        count = llama_tokenize(vocab_, text.data(), bytes, ids.data(),
                               static_cast<std::int32_t>(ids.size()), true, true);
    }
    ids.resize(static_cast<std::size_t>(std::max(count, 0)));
    // An overlong text keeps its start and still ends like every other text.
    if (ids.size() > static_cast<std::size_t>(kMaxTokens)) {
        ids.resize(kMaxTokens - 1);
        ids.push_back(llama_vocab_eos(vocab_));
    }
    return ids;
}

void LlamaEmbedder::clearBatch() {
    llama_batch_ext_clear(batch_.get());
    sequences_ = 0;
    tokens_ = 0;
}

std::vector<EmbeddingVector> LlamaEmbedder::embed(const std::vector<std::string>& texts) {
    clearBatch();
    std::vector<EmbeddingVector> result;
    result.reserve(texts.size());
    const auto runPass = [&] {
        for (auto& v : process()) {
            result.push_back(std::move(v));
        }
    };
    for (const std::string& text : texts) {
        const std::vector<std::int32_t> ids = tokenize(text);
        if (sequences_ == maxSequences_ ||
            tokens_ + static_cast<std::int64_t>(ids.size()) > kMaxTokens) {
            runPass();
        }
        sequences_ += 1;
        position_ = 0;
        for (const std::int32_t id : ids) {
            placeToken(llama_batch_ext_add_token(batch_.get(), sequences_ - 1, id));
        }
    }
    if (sequences_ > 0) {
        runPass();
    }
    return result;
}

void LlamaEmbedder::placeToken(std::int32_t entry) {
    if (entry < 0) {
        throw EmbedError("Batch full (" + std::to_string(entry) + ")");
    }
    const llama_pos pos[4] = {position_, 0, 0, 0};
    if (!llama_batch_ext_set_pos(batch_.get(), entry, pos) ||
        !llama_batch_ext_set_output_embd(batch_.get(), entry, true)) {
        throw EmbedError("Can't place token " + std::to_string(entry));
    }
    position_ += 1;
    tokens_ += 1;
}

std::vector<EmbeddingVector> LlamaEmbedder::process() {
    OnExit cleared{[this] { clearBatch(); }};
    ++passes_;
    const std::int32_t code =
        llama_process(context_.get(), LLAMA_PROCESS_TYPE_ENCODE, batch_.get());
    if (code != 0) {
        throw EmbedError("llama_process failed (" + std::to_string(code) + ")");
    }
    std::vector<EmbeddingVector> vectors;
    vectors.reserve(static_cast<std::size_t>(sequences_));
    for (std::int32_t s = 0; s < sequences_; ++s) {
        vectors.push_back(pooledVector(s));
    }
    return vectors;
}

EmbeddingVector LlamaEmbedder::pooledVector(std::int32_t sequence) const {
    const float* pooled = llama_get_embeddings_seq(context_.get(), sequence);
    if (pooled == nullptr) {
        throw EmbedError("No pooled embedding for input " + std::to_string(sequence));
    }
    EmbeddingVector v(pooled, pooled + embeddingSize_);
    for (const float x : v) {
        if (!std::isfinite(x)) {
            throw EmbedError("Non-finite vector for input " + std::to_string(sequence));
        }
    }
    return truncateAndNormalize(std::move(v));
}

}  // namespace quillark
