#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillark::bench {

// Cheap reproducible unit vectors for the benchmarks (a million of them must
// be made in seconds, so no <random> distributions).
class VectorSource {
  public:
    explicit VectorSource(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::vector<float> unitVector(int width) {
        std::vector<float> v(width);
        double norm = 0;
        for (auto& x : v) {
            x = next();
            norm += double(x) * x;
        }
        const float scale = static_cast<float>(1.0 / std::sqrt(norm));
        for (auto& x : v)
            x *= scale;
        return v;
    }

    // Vectors for identifiers [first, last).
    std::vector<std::pair<std::int64_t, std::vector<float>>> entries(int first, int last,
                                                                     int width) {
        std::vector<std::pair<std::int64_t, std::vector<float>>> out;
        out.reserve(last - first);
        for (int id = first; id < last; ++id)
            out.emplace_back(id, unitVector(width));
        return out;
    }

  private:
    // xorshift64*, mapped to [-1, 1)
    float next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t bits = state_ * 0x2545F4914F6CDD1Dull;
        return static_cast<float>(bits >> 40) / float(1 << 23) - 1.0f;
    }

    std::uint64_t state_;
};

}  // namespace quillark::bench
