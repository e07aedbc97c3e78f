/*
 * Checks CblasVectorMath against plain double-precision loops on seeded random data. The cases
 * cover the matrix-vector product and the dot product, shapes that throw std::invalid_argument,
 * and the population mean and deviation, including empty input and equal values. One last case
 * runs repeated products from four threads against a result computed beforehand. Each test builds
 * its own instance; only the threaded test shares one instance and its inputs across threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "platform/linux/system/CblasVectorMath.h"

namespace quillark {
namespace {

// The same seed always gives the same values, uniform in [-1, 1), so a failure repeats from run to
// run.
std::vector<float> randomFloats(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (auto& v : values) {
        v = uniform(random);
    }
    return values;
}

TEST(CblasVectorMathTest, MatrixProductMatchesRowByRowDotProducts) {
    CblasVectorMath math;
    const std::size_t rows = 37;
    const std::size_t columns = 512;
    // The matrix is row-major: element (r, c) sits at r * columns + c, as the reference loop below
    // reads it. Different seeds keep the matrix and the vector from holding the same numbers.
    const auto matrix = randomFloats(rows * columns, 1);
    const auto vector = randomFloats(columns, 2);
    // With 123 in every slot, a product that added into out instead of overwriting it would be off
    // by about 123.
    std::vector<float> out(rows, 123.0f);  // old contents must not leak in
    math.matrixVectorProduct(matrix, vector, out);
    for (std::size_t r = 0; r < rows; ++r) {
        // The reference sums in double, so 512 float products can differ from it only by rounding,
        // hence the 1e-4 tolerance.
        double expected = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            expected += static_cast<double>(matrix[r * columns + c]) * vector[c];
        }
        EXPECT_NEAR(out[r], expected, 1e-4) << "row " << r;
        // The same row through dot on a 512-element subspan must agree with the matrix product's
        // result for that row.
        EXPECT_NEAR(math.dot(std::span(matrix).subspan(r * columns, columns), vector), expected,
                    1e-4);
    }
}

TEST(CblasVectorMathTest, RejectsMismatchedShapes) {
    CblasVectorMath math;
    // Three rows of 3 columns need 9 elements, not 10, and dot gets lengths 3 and 10; two empty
    // spans are not a mismatch and give 0.
    std::vector<float> matrix(10), vector(3), out(3);
    EXPECT_THROW(math.matrixVectorProduct(matrix, vector, out), std::invalid_argument);
    EXPECT_THROW(math.dot(vector, matrix), std::invalid_argument);
    EXPECT_EQ(math.dot({}, {}), 0.0f);
}

TEST(CblasVectorMathTest, StatisticsArePopulationMeanAndDeviation) {
    CblasVectorMath math;
    // Worked: the sum is 41.5, so the mean is 41.5 / 9, about 4.611; the squares are divided by 9,
    // not 8, so the deviation is the population one.
    const std::vector<float> values{2, 4, 4, 4, 5, 5, 7, 9, 1.5f};
    double sum = 0;
    for (float v : values)
        sum += v;
    const double mean = sum / values.size();
    double squares = 0;
    for (float v : values)
        squares += (v - mean) * (v - mean);
    const auto statistics = math.meanAndDeviation(values);
    EXPECT_NEAR(statistics.mean, mean, 1e-6);
    EXPECT_NEAR(statistics.deviation, std::sqrt(squares / values.size()), 1e-6);
    // Empty input must give 0 for both values rather than dividing by a count of zero.
    EXPECT_EQ(math.meanAndDeviation({}).mean, 0.0f);
    EXPECT_EQ(math.meanAndDeviation({}).deviation, 0.0f);
}

TEST(CblasVectorMathTest, DeviationOfEqualValuesIsZeroNotNaN) {
    CblasVectorMath math;
    // Mean of squares minus square of mean rounds below zero for many of
    // these; the deviation must still come out as a number.
    for (float value : {0.1f, 0.3f, 0.7f, -0.9f, 1e-3f, 0.333333f}) {
        // Counts up to 1000003 let float rounding grow, yet the deviation must stay at least 0 and
        // under 1e-4.
        for (std::size_t count : {1u, 3u, 1000u, 1000003u}) {
            const std::vector<float> values(count, value);
            const auto statistics = math.meanAndDeviation(values);
            EXPECT_FALSE(std::isnan(statistics.deviation)) << value << " x " << count;
            EXPECT_GE(statistics.deviation, 0.0f);
            EXPECT_LT(statistics.deviation, 1e-4f);
            EXPECT_NEAR(statistics.mean, value, 1e-6);
        }
    }
}

TEST(CblasVectorMathTest, SafeFromSeveralThreadsAtOnce) {
    CblasVectorMath math;
    // 2000 rows of 512 columns; the single-threaded result made first is what every thread must
    // reproduce.
    const std::size_t rows = 2000;
    const auto matrix = randomFloats(rows * 512, 3);
    const auto vector = randomFloats(512, 4);
    std::vector<float> expected(rows);
    math.matrixVectorProduct(matrix, vector, expected);
    std::vector<std::thread> threads;
    // One counter per thread, indexed by t, so no two threads ever add to the same int.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<float> out(rows);
            for (int round = 0; round < 20; ++round) {
                math.matrixVectorProduct(matrix, vector, out);
                // Vector != compares exactly, so each concurrent result must match the
                // single-threaded one bit for bit, not just closely.
                mismatches[t] += out != expected;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace quillark
