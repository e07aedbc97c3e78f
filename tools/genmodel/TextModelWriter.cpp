/*
 * Builds a "gemma-embedding2" text model file by filling a GGUF metadata context with
 * hyperparameters and a tokenizer, then having llama.cpp construct the model from that metadata
 * alone. When a non-F32 type is requested, tensor infos are added to the metadata first to
 * announce that type per matrix. llama.cpp calls fillTensor once per tensor to supply
 * deterministic bytes, and the finished model is saved to disk. damageToAbortOnLoad separately
 * patches one metadata byte of an already saved file.
 */
#include "genmodel/TextModelWriter.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <ggml-backend.h>
#include <gguf.h>
#include <llama.h>

#include "genmodel/RandomFill.h"

namespace quillark::genmodel {

namespace {

// Prefix of every architecture-specific key built by key(), so the metadata keys and the
// architecture name stay in step.
constexpr const char* kArch = "gemma-embedding2";

// Each deleter lets a unique_ptr release its library object on every exit from writeTextModel,
// including the throws.
struct GgufDeleter {
    void operator()(gguf_context* ctx) const { gguf_free(ctx); }
};
struct GgmlDeleter {
    void operator()(ggml_context* ctx) const { ggml_free(ctx); }
};
struct ModelDeleter {
    void operator()(llama_model* model) const { llama_model_free(model); }
};

std::string key(const char* name) {
    return std::string(kArch) + "." + name;
}

void setU32(gguf_context* g, const char* name, std::uint32_t value) {
    gguf_set_val_u32(g, key(name).c_str(), value);
}

void writeHyperparameters(gguf_context* g, const TextModelShape& s) {
    gguf_set_val_str(g, "general.architecture", kArch);
    gguf_set_val_str(g, "general.name", "quillark generated test model");
    setU32(g, "context_length", 2048);
    setU32(g, "embedding_length", s.embedding);
    setU32(g, "embedding_length_out", s.outputWidth);
    setU32(g, "embedding_length_per_layer_input", s.perLayerInput);
    setU32(g, "block_count", s.layers);
    setU32(g, "feed_forward_length", s.feedForward);
    setU32(g, "attention.head_count", s.heads);
    setU32(g, "attention.head_count_kv", s.kvHeads);
    setU32(g, "attention.key_length", s.headDim);
    setU32(g, "attention.value_length", s.headDim);
    setU32(g, "attention.key_length_swa", s.headDim);
    setU32(g, "attention.value_length_swa", s.headDim);
    setU32(g, "attention.sliding_window", s.slidingWindow);
    gguf_set_val_f32(g, key("attention.layer_norm_rms_epsilon").c_str(), 1e-6f);
    gguf_set_val_bool(g, key("attention.causal").c_str(), false);
    gguf_set_val_f32(g, key("rope.freq_base").c_str(), 1e6f);
    gguf_set_val_f32(g, key("rope.freq_base_swa").c_str(), 1e4f);
    setU32(g, "pooling_type", 1);
    // Both kinds of attention layer must be present, or the first pass aborts:
    // five sliding-window layers to one full one, as in the published model, and
    // at least one full layer in any model.
    std::vector<char> pattern(s.layers);
    // Entries that are true mark sliding-window layers: every sixth layer (i % 6 == 5) and the
    // last layer are full. With 2 layers this gives {true, false}; with 24, indices 5, 11, 17 and
    // 23 are false.
    for (std::uint32_t i = 0; i < s.layers; ++i) {
        pattern[i] = (i % 6 != 5) && (i + 1 != s.layers);
    }
    gguf_set_arr_data(g, key("attention.sliding_window_pattern").c_str(), GGUF_TYPE_BOOL,
                      pattern.data(), pattern.size());
}

// Ids come out as control tokens 0-5, byte tokens 6-261, "▁" 262 and "▁▁" 263, which is 264
// tokens. Only a larger vocabulary adds <unusedN> tokens, until the size is reached.
void writeTokenizer(gguf_context* g, std::uint32_t vocabulary) {
    std::vector<std::string> tokens = {"<pad>", "<eos>", "<bos>", "<unk>", "<|image>", "<image|>"};
    std::vector<std::int32_t> types = {3, 3, 3, 2, 3, 3};
    for (int b = 0; b < 256; ++b) {
        // "<0xFF>" is six characters plus the terminator, so eight bytes always suffice.
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        tokens.emplace_back(name);
        types.push_back(6);
    }
    tokens.emplace_back("\xE2\x96\x81");
    tokens.emplace_back("\xE2\x96\x81\xE2\x96\x81");
    types.push_back(1);
    types.push_back(1);
    for (std::size_t i = 0; tokens.size() < vocabulary; ++i) {
        tokens.push_back("<unused" + std::to_string(i) + ">");
        types.push_back(5);
    }
    // These pointers point into `tokens`, which must not change until gguf_set_arr_str has copied
    // them below.
    std::vector<const char*> tokenPointers;
    for (const auto& t : tokens) {
        tokenPointers.push_back(t.c_str());
    }
    const std::vector<float> scores(tokens.size(), 0.0f);
    // The single merge joins two "▁" into the "▁▁" token.
    const char* merges[] = {"\xE2\x96\x81 \xE2\x96\x81"};

    gguf_set_val_str(g, "tokenizer.ggml.model", "gemma4");
    gguf_set_arr_str(g, "tokenizer.ggml.tokens", tokenPointers.data(), tokenPointers.size());
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    gguf_set_arr_data(g, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    gguf_set_arr_str(g, "tokenizer.ggml.merges", merges, 1);
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", 2);
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", 1);
    gguf_set_val_u32(g, "tokenizer.ggml.unknown_token_id", 3);
    gguf_set_val_u32(g, "tokenizer.ggml.padding_token_id", 0);
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", true);
    gguf_set_val_bool(g, "tokenizer.ggml.add_eos_token", true);
}

// One weight matrix; ne0 is its row length, which is also the quantisation row length checked in
// writeTextModel.
struct Matrix {
    std::string name;
    std::int64_t ne0;
    std::int64_t ne1;
};

// The architecture's matrices; llama.cpp creates them as F32 unless the metadata
// names them with another type.
std::vector<Matrix> matrices(const TextModelShape& s, std::int64_t vocabulary) {
    // For the tiny shape: e = 64, q = 32 * 2 = 64 and kv = 32 * 1 = 32, giving 3 + 9 * 2 = 21
    // matrices.
    const std::int64_t e = s.embedding;
    const std::int64_t q = std::int64_t(s.headDim) * s.heads;
    const std::int64_t kv = std::int64_t(s.headDim) * s.kvHeads;
    std::vector<Matrix> out = {
        {"token_embd.weight", e, vocabulary},
        {"per_layer_model_proj.weight", e, std::int64_t(s.perLayerInput) * s.layers},
        {"output.weight", e, s.outputWidth},
    };
    for (std::uint32_t i = 0; i < s.layers; ++i) {
        const std::string p = "blk." + std::to_string(i) + ".";
        out.push_back({p + "attn_q.weight", e, q});
        out.push_back({p + "attn_k.weight", e, kv});
        out.push_back({p + "attn_v.weight", e, kv});
        out.push_back({p + "attn_output.weight", q, e});
        out.push_back({p + "ffn_gate.weight", e, s.feedForward});
        out.push_back({p + "ffn_up.weight", e, s.feedForward});
        out.push_back({p + "ffn_down.weight", s.feedForward, e});
        out.push_back({p + "inp_gate.weight", e, s.perLayerInput});
        out.push_back({p + "proj.weight", s.perLayerInput, e});
    }
    return out;
}

// Reaches fillTensor through llama.cpp's user-data pointer, so it must outlive the
// llama_model_init_from_user call.
struct FillContext {
    RandomFill random;
    OutputWeights output;
};

// Picks the fill from the tensor name. Only output.weight can be overridden, to NaN or zeros, by
// the options.
void fillTensor(ggml_tensor* tensor, void* userData) {
    const auto& fill = *static_cast<const FillContext*>(userData);
    const std::string name = ggml_get_name(tensor);
    Fill how = defaultFillFor(name);
    if (name == "output.weight" && fill.output != OutputWeights::random) {
        how = fill.output == OutputWeights::nan ? Fill::nan : Fill::zeros;
    }
    // The bytes are produced in whatever type llama.cpp gave the tensor: F32 unless a tensor info
    // in the metadata announced another type.
    const auto bytes =
        fill.random.bytes(name, how, tensor->type, tensor->ne[0], ggml_nelements(tensor));
    ggml_backend_tensor_set(tensor, bytes.data(), 0, bytes.size());
}

}  // namespace

TextModelShape TextModelShape::real() {
    TextModelShape s;
    s.embedding = 768;
    s.layers = 24;
    s.feedForward = 1152;
    s.heads = 3;
    s.kvHeads = 1;
    s.headDim = 256;
    s.perLayerInput = 256;
    s.slidingWindow = 1024;
    s.outputWidth = 512;
    s.vocabulary = 262144;
    return s;
}

// llama_backend_init runs before any llama.cpp object is created here.
void writeTextModel(const std::string& path, const TextModelOptions& options) {
    llama_backend_init();
    const TextModelShape& s = options.shape;
    std::unique_ptr<gguf_context, GgufDeleter> meta(gguf_init_empty());
    writeHyperparameters(meta.get(), s);
    writeTokenizer(meta.get(), s.vocabulary);
    // The embedding table needs at least the 264 tokens writeTokenizer always emits. With
    // vocabulary 0 it gets 264 rows, matching the token list.
    const std::int64_t vocabulary = std::max<std::int64_t>(s.vocabulary, 264);

    // Matrices of another type than F32 are announced as tensor infos in the
    // metadata; a row length that the type cannot split stays F32.
    const auto list = matrices(s, vocabulary);
    // The third field (no_alloc = true) keeps this context to tensor headers only: one per matrix
    // plus one spare, with no data buffer.
    ggml_init_params params{ggml_tensor_overhead() * (list.size() + 1), nullptr, true};
    std::unique_ptr<ggml_context, GgmlDeleter> infos(ggml_init(params));
    if (options.type != GGML_TYPE_F32) {
        for (const auto& m : list) {
            // A row length that is not a whole number of blocks gets no tensor info and so stays
            // F32. For example, Q8_0 blocks hold 32 values, so a row of 64 is split into two
            // blocks.
            if (m.ne0 % ggml_blck_size(options.type) != 0) {
                continue;
            }
            ggml_tensor* t = ggml_new_tensor_2d(infos.get(), options.type, m.ne0, m.ne1);
            ggml_set_name(t, m.name.c_str());
            gguf_add_tensor(meta.get(), t);
        }
    }

    // Lives on the stack until the end of the function, covering every fillTensor callback made
    // during model initialisation.
    FillContext fill{RandomFill(options.seed), options.output};
    llama_model_params modelParams = llama_model_default_params();
    std::unique_ptr<llama_model, ModelDeleter> model(
        llama_model_init_from_user(meta.get(), fillTensor, &fill, modelParams));
    if (!model) {
        throw std::runtime_error("llama.cpp could not build the text model");
    }
    llama_model_save_to_file(model.get(), path.c_str());
    // Opening the path again is the only check here that the save produced a file.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        throw std::runtime_error("could not write " + path);
    }
}

// The 64 KiB read assumes the key lies within the file's first 64 KiB. A shorter file is read
// whole, and gcount trims the buffer to what was actually read.
void damageToAbortOnLoad(const std::string& path) {
    // A key is stored as its length and bytes, then the value's type (u32: 4)
    // and the value, little-endian; the metadata comes first in the file.
    constexpr std::size_t kMetadataBytes = 64 * 1024;
    const std::string name = key("nextn_predict_layers");
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(kMetadataBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    // A short read leaves eof set, which would make the later seekp and put fail, so the flags are
    // cleared first.
    file.clear();
    const std::size_t at = head.find(name);
    const std::size_t type = at + name.size();
    // When at is npos, the short-circuit stops before type is used. type + 8 covers the 4-byte
    // type field and the 4-byte value, and the type field must read 4.
    if (at == std::string::npos || type + 8 > head.size() ||
        head.compare(type, 4, std::string_view("\4\0\0\0", 4)) != 0) {
        throw std::runtime_error(path + " has no u32 value " + name);
    }
    // Seeks past the type field to the value's lowest byte, which comes first in little-endian
    // order. Only that byte is overwritten.
    file.seekp(static_cast<std::streamoff>(type + 4));
    file.put(static_cast<char>(160));
    if (!file.flush()) {
        throw std::runtime_error("Can't write " + path);
    }
}

}  // namespace quillark::genmodel
