#pragma once

#include <cstdint>
#include <string>

#include <ggml.h>

namespace quillark::genmodel {

// Dimensions of a generated "gemma-embedding2" text model.
struct TextModelShape {
    std::uint32_t embedding = 64;  // n_embd, also the width of one image row
    std::uint32_t layers = 2;      // alternating sliding-window and full attention
    std::uint32_t feedForward = 128;
    std::uint32_t heads = 2;
    std::uint32_t kvHeads = 1;
    std::uint32_t headDim = 32;
    std::uint32_t perLayerInput = 32;
    std::uint32_t slidingWindow = 512;
    std::uint32_t outputWidth = 512;  // embedding_length_out: the pooled vector's width
    std::uint32_t vocabulary = 0;     // 0: the byte vocabulary alone (264 tokens)

    // Tiny: loads and runs in milliseconds. Real: the published model's
    // dimensions (hidden 768, 24 layers, 262,144 tokens) for benchmarks.
    static TextModelShape tiny() { return {}; }
    static TextModelShape real();
};

// How the projection to the output vector is filled: `nan` and `zeros` make
// every pooled vector non-finite or all zero.
enum class OutputWeights { random, nan, zeros };

struct TextModelOptions {
    TextModelShape shape = TextModelShape::tiny();
    ggml_type type = GGML_TYPE_F32;  // matrices; F32, F16 or Q8_0
    OutputWeights output = OutputWeights::random;
    std::uint64_t seed = 1;
};

// Writes a random-weight text model. Its tokenizer ("gemma4") holds the control
// tokens <pad> <eos> <bos> <unk> <|image> <image|> (ids 0-5), the 256 byte
// tokens <0x00>..<0xFF> (ids 6-261) and "▁", "▁▁", so every UTF-8 text
// tokenises and an ASCII text of n bytes becomes about n + 2 tokens (BOS, EOS).
// Throws std::runtime_error on failure.
void writeTextModel(const std::string& path, const TextModelOptions& options);

// Changes one byte of a written text model in place: its metadata value
// "nextn_predict_layers" goes from 0 to 160. The file keeps its size and form,
// and llama.cpp aborts (GGML_ASSERT) while loading it instead of failing.
// Throws std::runtime_error when the file has no such value.
void damageToAbortOnLoad(const std::string& path);

}  // namespace quillark::genmodel
