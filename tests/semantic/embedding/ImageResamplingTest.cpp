/*
 * Pins down the pieces of image fitting and resampling separately: the size a picture is fitted
 * to, the fixed-point bicubic weight plan for one axis, and the RGB resampler built on it. The
 * plan tests compare exact integer weights for tiny sizes and check, for realistic sizes, that the
 * used weights in each window sum to the fixed-point one and that every window stays inside the
 * input. The resampler tests check clamping, independent passes per axis, and that a flat colour
 * stays flat.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

#include "semantic/ImageResampling.h"

namespace quillark {
namespace {

using Size = std::optional<std::pair<int, int>>;

TEST(FittedImageSize, BringsImagesToTheTileBudget) {
    struct Case {
        std::int64_t height;
        std::int64_t width;
        Size fitted;
    };
    // In each case every fitted side is a multiple of 48 and at least 48: squares of any size land
    // on 768x768, a 1080x1920 frame becomes 576x1056, and a 500:1 strip stops at 48 by 13440; a
    // side that is zero or negative gives no size.
    const Case cases[] = {
        {1000, 1000, std::pair(768, 768)},
        {100, 100, std::pair(768, 768)},
        {768, 768, std::pair(768, 768)},
        {1080, 1920, std::pair(576, 1056)},
        {5000, 10, std::pair(13440, 48)},
        {10, 5000, std::pair(48, 13440)},
        {1, 1, std::pair(768, 768)},
        {0, 100, std::nullopt},
        {100, 0, std::nullopt},
        {-5, 10, std::nullopt},
        {1, 100000, std::pair(48, 13440)},
        {100000, 100000, std::pair(768, 768)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fittedImageSize(c.height, c.width, kImageTileBudget), c.fitted)
            << c.height << "x" << c.width;
    }
    // With a tiny budget both sides can round to nothing.
    EXPECT_EQ(fittedImageSize(10, 10, 0), std::nullopt);
}

TEST(BicubicResamplingPlan, HasTheWorkedWeights) {
    // Downscaling 4 to 2 gives rows of 9 weight slots, of which only the first `count` are used
    // and the rest stay zero; each window covers all four inputs.
    const ResamplingPlan down = bicubicResamplingPlan(4, 2);
    EXPECT_EQ(down.taps, 9);
    ASSERT_EQ(down.windows.size(), 2u);
    for (const auto& w : down.windows) {
        EXPECT_EQ(w.start, 0);
        EXPECT_EQ(w.count, 4);
    }
    // One row per output, each `taps` wide; the second row is the first row reversed because the
    // two outputs sit symmetrically, and the negative entries are the bicubic lobes.
    const std::vector<std::int32_t> downWeights = {
        1923834, 1923834, 502623,  -155987, 0, 0, 0, 0, 0,
        -155987, 502623,  1923834, 1923834, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(down.weights, downWeights);

    // When upscaling from 2, only two inputs exist, so every window covers both of them and the
    // remaining slots of the 5 taps are zero.
    const ResamplingPlan up = bicubicResamplingPlan(2, 4);
    EXPECT_EQ(up.taps, 5);
    for (const auto& w : up.windows) {
        EXPECT_EQ(w.start, 0);
        EXPECT_EQ(w.count, 2);
    }
    const std::vector<std::int32_t> upWeights = {
        4564390, -370086, 0, 0, 0, 3325484, 868820,  0, 0, 0,
        868820,  3325484, 0, 0, 0, -370086, 4564390, 0, 0, 0,
    };
    EXPECT_EQ(up.weights, upWeights);
}

TEST(BicubicResamplingPlan, UsedWeightsSumToOne) {
    for (const auto& [in, out] : {std::pair(1920, 1056), std::pair(1080, 576), std::pair(100, 768),
                                  std::pair(5000, 13440), std::pair(7, 3)}) {
        const ResamplingPlan plan = bicubicResamplingPlan(in, out);
        for (int i = 0; i < out; ++i) {
            const auto* w = plan.weights.data() + static_cast<std::size_t>(i) * plan.taps;
            const auto sum = std::accumulate(w, w + plan.windows[i].count, std::int64_t{0});
            // The used weights must sum to 4194304, the fixed-point one, within one unit per used
            // tap to allow for rounding.
            EXPECT_NEAR(sum, 4194304, plan.windows[i].count) << in << "->" << out << " at " << i;
            EXPECT_GE(plan.windows[i].start, 0);
            EXPECT_LE(plan.windows[i].start + plan.windows[i].count, in);
        }
    }
}

TEST(ResampleRgb, ClampsOvershootAndPassesOnlyTheChangedAxis) {
    // Upscaling 0 -> 255 twice: the negative lobes push past both ends.
    const std::vector<std::uint8_t> ramp = {0, 0, 0, 255, 255, 255};
    // These bytes follow from the 2-to-4 weights above: 255*868820/4194304 is about 52.8, giving
    // 53, and 255*3325484/4194304 is about 202.2, giving 202. The end values would come out near
    // -22.5 and 277.5 and are clamped to 0 and 255.
    const std::vector<std::uint8_t> expected = {0, 0, 0, 53, 53, 53, 202, 202, 202, 255, 255, 255};
    EXPECT_EQ(resampleRgb(ramp.data(), 2, 1, 4, 1), expected) << "width only";
    EXPECT_EQ(resampleRgb(ramp.data(), 1, 2, 1, 4), expected) << "height only";

    // A picture whose width stays gets the height pass alone: every column is
    // resampled on its own, and columns never mix.
    const std::vector<std::uint8_t> columns = {0,   0,   0,   255, 255, 255,  //
                                               255, 255, 255, 0,   0,   0};
    const auto tall = resampleRgb(columns.data(), 2, 2, 2, 4);
    const std::vector<std::uint8_t> tallExpected = {0,   0,   0,   255, 255, 255,  //
                                                    53,  53,  53,  202, 202, 202,  //
                                                    202, 202, 202, 53,  53,  53,   //
                                                    255, 255, 255, 0,   0,   0};
    EXPECT_EQ(tall, tallExpected);

    // When the size does not change, no pass runs and the bytes come back as they were.
    const std::vector<std::uint8_t> same = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(resampleRgb(same.data(), 2, 1, 2, 1), same);
}

TEST(ResampleRgb, KeepsAFlatColourFlat) {
    // Both axes change here, from 1920 to 1056 in width and from 2 to 5 in height; because the
    // weights sum to one, each output byte stays 77.
    const std::vector<std::uint8_t> flat(1920 * 2 * 3, 77);
    const auto out = resampleRgb(flat.data(), 1920, 2, 1056, 5);
    ASSERT_EQ(out.size(), 1056u * 5 * 3);
    for (const auto v : out) {
        ASSERT_EQ(v, 77);
    }
}

}  // namespace
}  // namespace quillark
