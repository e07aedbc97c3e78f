#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillark {

// Pixels per side of one vision tile and the tile budget of one image.
inline constexpr int kImageTileSide = 48;
inline constexpr int kImageTileBudget = 280;

// The size an image of sides (a, b) is brought to before encoding: scaled so it
// covers about `budget` tiles, each side a multiple of the tile side (small
// images are enlarged). Returns (a', b') in the order given, or nothing when a
// side is below 1 (or, with another budget, when both sides round to 0).
std::optional<std::pair<int, int>> fittedImageSize(std::int64_t a, std::int64_t b, int budget);

// Fixed-point weights of a Keys cubic (a = -0.5) resampling from `source` to
// `target` pixels: weights are multiplied by 2^22 and each row of used weights
// sums to 2^22.
struct ResamplingPlan {
    struct Window {
        int start;
        int count;
    };
    int taps = 0;                       // weights stored per output pixel
    std::vector<Window> windows;        // one per output pixel
    std::vector<std::int32_t> weights;  // target x taps; the first `count` are used
};

ResamplingPlan bicubicResamplingPlan(int source, int target);

// Resizes packed RGB bytes (rows of width x 3, no padding) with the plan's
// filter: a horizontal pass when the width changes, then a vertical pass when
// the height changes. Values the filter pushes outside 0..255 are clamped.
std::vector<std::uint8_t> resampleRgb(const std::uint8_t* pixels, int width, int height,
                                      int newWidth, int newHeight);

}  // namespace quillark
