/*
 * Resizes packed RGB images with a separable Keys cubic filter in 22-bit fixed point, and picks
 * the tile-aligned size an image is brought to. bicubicResamplingPlan gives one source window and
 * one row of integer weights per output pixel. horizontalPass and verticalPass each build a plan
 * for their axis and apply it to every row or column. resampleRgb runs the horizontal pass before
 * the vertical one and skips any axis whose length is unchanged.
 */
#include "semantic/ImageResampling.h"

#include <algorithm>
#include <cmath>

namespace quillark {

namespace {

constexpr int kFractionBits = 22;
constexpr double kOne = 1 << kFractionBits;  // 4,194,304
// Added before the shift in clampToByte so results round to nearest: a fixed-point 2.5 plus this
// value shifts to 3, not 2.
constexpr std::int32_t kHalf = 1 << (kFractionBits - 1);

// The kernel is negative between distances 1 and 2 (-0.0625 at 1.5), so filtered values can fall
// below 0 or rise above 255.
double keysCubic(double x) {
    x = std::fabs(x);
    if (x < 1.0) {
        return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    }
    if (x < 2.0) {
        return -0.5 * (x * x * x - 5.0 * x * x + 8.0 * x - 4.0);
    }
    return 0.0;
}

std::uint8_t clampToByte(std::int32_t sum) {
    const std::int32_t value = sum >> kFractionBits;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::vector<std::uint8_t> horizontalPass(const std::uint8_t* src, int width, int height,
                                         int newWidth) {
    // Output pixel i of a row mixes source pixels start to start+count-1 of that same row, one
    // channel at a time, using weight row i of the plan.
    const ResamplingPlan plan = bicubicResamplingPlan(width, newWidth);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(newWidth) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * newWidth * 3;
        for (int i = 0; i < newWidth; ++i) {
            const auto [start, count] = plan.windows[i];
            const std::int32_t* w = plan.weights.data() + static_cast<std::size_t>(i) * plan.taps;
            for (int c = 0; c < 3; ++c) {
                std::int32_t sum = kHalf;
                for (int k = 0; k < count; ++k) {
                    sum += w[k] * row[(start + k) * 3 + c];
                }
                dst[i * 3 + c] = clampToByte(sum);
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> verticalPass(const std::uint8_t* src, int width, int height,
                                       int newHeight) {
    const ResamplingPlan plan = bicubicResamplingPlan(height, newHeight);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> out(stride * newHeight);
    // Keeps one running sum per byte of an output row, so each source row in the window is read
    // whole and in order.
    std::vector<std::int32_t> sums(stride);
    for (int i = 0; i < newHeight; ++i) {
        const auto [start, count] = plan.windows[i];
        const std::int32_t* w = plan.weights.data() + static_cast<std::size_t>(i) * plan.taps;
        std::fill(sums.begin(), sums.end(), kHalf);
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* row = src + static_cast<std::size_t>(start + k) * stride;
            for (std::size_t x = 0; x < stride; ++x) {
                sums[x] += w[k] * row[x];
            }
        }
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(i) * stride;
        for (std::size_t x = 0; x < stride; ++x) {
            dst[x] = clampToByte(sums[x]);
        }
    }
    return out;
}

}  // namespace

// Example with budget 280 and tile 48: 1920x1080 gives s ≈ 0.558, so floor(22.3) = 22 and
// floor(12.6) = 12 tiles, which is (1056, 576). 100x100 gives s ≈ 8.03, so each side gets 16
// tiles, or 768 pixels.
std::optional<std::pair<int, int>> fittedImageSize(std::int64_t a, std::int64_t b, int budget) {
    if (a < 1 || b < 1) {
        return std::nullopt;
    }
    const double tile = kImageTileSide;
    const double s = std::sqrt(static_cast<double>(budget) * tile * tile /
                               (static_cast<double>(a) * static_cast<double>(b)));
    const auto fit = [&](std::int64_t side) {
        return static_cast<std::int64_t>(std::floor(s * static_cast<double>(side) / tile)) *
               kImageTileSide;
    };
    const std::int64_t fittedA = fit(a);
    const std::int64_t fittedB = fit(b);
    const std::int64_t longest = static_cast<std::int64_t>(budget) * kImageTileSide;
    // The unfloored tile counts multiply to budget, so both floor to 0 only when the budget is
    // below 1.
    if (fittedA == 0 && fittedB == 0) {
        return std::nullopt;
    }
    // A side too narrow for even one tile gets exactly one. The other side gets the whole ratio of
    // the sides in tiles, capped at budget tiles: 10x20000 gives (48, 13440), since 2000 tiles
    // exceed 280.
    if (fittedA == 0) {
        return std::pair<int, int>(kImageTileSide,
                                   static_cast<int>(std::min(longest, (b / a) * kImageTileSide)));
    }
    if (fittedB == 0) {
        return std::pair<int, int>(static_cast<int>(std::min(longest, (a / b) * kImageTileSide)),
                                   kImageTileSide);
    }
    return std::pair<int, int>(static_cast<int>(fittedA), static_cast<int>(fittedB));
}

// Shrinking stretches the kernel by scale so each output averages more source pixels, and taps
// leaves room for the widest window. Example, 1000 to 500: scale is 2, support 4 and taps 9.
// Output 0 is centred at source 1.0, and its window, clamped from -2, runs from 0 to 5, so count
// is 5.
ResamplingPlan bicubicResamplingPlan(int source, int target) {
    ResamplingPlan plan;
    const double scale = static_cast<double>(source) / target;
    const double filterScale = scale <= 1.0 ? 1.0 : scale;
    const double support = 2.0 * filterScale;
    const int n = static_cast<int>(std::ceil(support));
    plan.taps = 2 * n + 1;
    plan.windows.resize(target);
    plan.weights.assign(static_cast<std::size_t>(target) * plan.taps, 0);
    std::vector<double> w(plan.taps);
    for (int i = 0; i < target; ++i) {
        const double center = scale * (i + 0.5);
        // Windows are clamped to the image, so windows at the edges are shorter; dividing by total
        // below brings their weights back to a sum of 1.
        const int start = std::max(static_cast<int>(std::trunc(center - support + 0.5)), 0);
        const int end = std::min(static_cast<int>(std::trunc(support + center + 0.5)), source);
        const int count = end - start;
        double total = 0.0;
        for (int j = 0; j < plan.taps; ++j) {
            w[j] = j < count ? keysCubic(((j + start) - center + 0.5) / filterScale) : 0.0;
            total += w[j];
        }
        std::int32_t* out = plan.weights.data() + static_cast<std::size_t>(i) * plan.taps;
        for (int j = 0; j < plan.taps; ++j) {
            const double m = (j < count && total != 0.0) ? w[j] / total : w[j];
            out[j] = static_cast<std::int32_t>(std::trunc(m * kOne + (m < 0 ? -0.5 : 0.5)));
        }
        plan.windows[i] = {start, count};
    }
    return plan;
}

std::vector<std::uint8_t> resampleRgb(const std::uint8_t* pixels, int width, int height,
                                      int newWidth, int newHeight) {
    if (width != newWidth) {
        std::vector<std::uint8_t> wide = horizontalPass(pixels, width, height, newWidth);
        if (height == newHeight) {
            return wide;
        }
        return verticalPass(wide.data(), newWidth, height, newHeight);
    }
    if (height != newHeight) {
        return verticalPass(pixels, width, height, newHeight);
    }
    return {pixels, pixels + static_cast<std::size_t>(width) * height * 3};
}

}  // namespace quillark
