/*
 * Produces repeatable float contents for a tensor from a seed and the tensor's name, and encodes
 * them as ggml bytes. Random values are drawn in fixed-size blocks, each block with its own
 * generator seeded from a per-name base and the block index. As a result, the output is the same
 * however many threads draw it.
 */
#include "genmodel/RandomFill.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

namespace quillark::genmodel {

namespace {

// Values are drawn in blocks of this size, each from its own stream, so large
// tensors can be filled on several threads with the same result.
constexpr std::int64_t kBlock = 1 << 16;

// Scrambles a 64-bit value so that consecutive block indices added to one base give unrelated
// seeds.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Folds each byte of the name into a 64-bit hash, so each tensor name gets its own streams.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : name) {
        h = (h ^ c) * 0x100000001b3ULL;
    }
    return h;
}

void fillBlock(float* out, std::int64_t count, std::uint64_t streamSeed) {
    std::mt19937_64 engine(streamSeed);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    for (std::int64_t i = 0; i < count; ++i) {
        out[i] = normal(engine);
    }
}

}  // namespace

std::vector<float> RandomFill::values(std::string_view name, Fill fill, std::int64_t count) const {
    std::vector<float> out(static_cast<std::size_t>(count));
    switch (fill) {
        case Fill::ones:
            std::fill(out.begin(), out.end(), 1.0f);
            return out;
        case Fill::zeros:
            return out;
        case Fill::nan:
            std::fill(out.begin(), out.end(), std::numeric_limits<float>::quiet_NaN());
            return out;
        case Fill::random:
            break;
    }
    const std::uint64_t base = mix(seed_ ^ mix(nameHash(name)));
    // The division rounds up: 150000 values make 3 blocks, and the last block holds 150000 −
    // 131072 = 18928 values.
    const std::int64_t blocks = (count + kBlock - 1) / kBlock;
    const auto work = [&](std::int64_t first, std::int64_t step) {
        for (std::int64_t b = first; b < blocks; b += step) {
            const std::int64_t begin = b * kBlock;
            fillBlock(out.data() + begin, std::min(kBlock, count - begin), mix(base + b));
        }
    };
    // There are never more threads than blocks, and at least one even when hardware_concurrency
    // reports 0. Thread t takes blocks t, t + threads, and so on, so no two threads write the same
    // block.
    const std::int64_t threads =
        std::min<std::int64_t>(blocks, std::max(1u, std::thread::hardware_concurrency()));
    if (threads <= 1) {
        work(0, 1);
        return out;
    }
    // The jthreads join when pool leaves scope, so every block is written before the vector is
    // returned.
    std::vector<std::jthread> pool;
    for (std::int64_t t = 0; t < threads; ++t) {
        pool.emplace_back(work, t, threads);
    }
    return out;
}

std::vector<std::uint8_t> RandomFill::bytes(std::string_view name, Fill fill, ggml_type type,
                                            std::int64_t rowLength, std::int64_t count) const {
    const std::vector<float> floats = values(name, fill, count);
    // count must be a whole number of rows of rowLength.
    const std::int64_t rows = count / rowLength;
    std::vector<std::uint8_t> out(ggml_row_size(type, rowLength) * rows);
    if (type == GGML_TYPE_F32) {
        std::memcpy(out.data(), floats.data(), out.size());
    } else if (type == GGML_TYPE_F16) {
        ggml_fp32_to_fp16_row(floats.data(), reinterpret_cast<ggml_fp16_t*>(out.data()), count);
    } else {
        const std::size_t written =
            ggml_quantize_chunk(type, floats.data(), out.data(), 0, rows, rowLength, nullptr);
        if (written != out.size()) {
            throw std::runtime_error("quantisation wrote an unexpected size for " +
                                     std::string(name));
        }
    }
    return out;
}

Fill defaultFillFor(std::string_view name) {
    if (name.find("norm") != std::string_view::npos ||
        name.find("layer_output_scale") != std::string_view::npos ||
        name.find("out_scale") != std::string_view::npos || name.ends_with(".ln1.weight") ||
        name.ends_with(".ln2.weight")) {
        return Fill::ones;
    }
    return Fill::random;
}

}  // namespace quillark::genmodel
