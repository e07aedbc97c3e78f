#include "platform/linux/system/CblasVectorMath.h"

#include <cblas.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillark {

namespace {

// CBLAS takes its sizes as int; anything larger cannot be handed over.
int blasSize(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("vector too long for CBLAS");
    }
    return static_cast<int>(size);
}

// The two routines used, from OpenBLAS loaded at the first product rather than
// with the program: on loading it starts a worker for every core, and each
// spins on its core for a while. At start-up that took seven cores for about
// a tenth of a second, while most runs never rank a vector at all.
struct Cblas {
    decltype(&cblas_sgemv) sgemv = nullptr;
    decltype(&cblas_sdot) sdot = nullptr;
};

template <typename Function>
Function symbol(void* library, const char* name) {
    void* address = ::dlsym(library, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("OpenBLAS has no ") + name);
    }
    return reinterpret_cast<Function>(address);
}

// Loaded once for the process; `threads` counts for the first call only.
// Throws, on this and every later call, when OpenBLAS cannot be loaded.
const Cblas& cblas(int threads) {
    static std::once_flag once;
    static Cblas functions;
    static std::string failure;
    std::call_once(once, [threads] {
        // Never unloaded: its workers live as long as the process.
        void* library = ::dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
        try {
            if (library == nullptr) {
                throw std::runtime_error(std::string("could not load OpenBLAS: ") + ::dlerror());
            }
            symbol<decltype(&openblas_set_num_threads)>(
                library, "openblas_set_num_threads")(std::max(1, threads));
            functions.sgemv = symbol<decltype(&cblas_sgemv)>(library, "cblas_sgemv");
            functions.sdot = symbol<decltype(&cblas_sdot)>(library, "cblas_sdot");
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return functions;
}

}  // namespace

int CblasVectorMath::defaultThreads() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 2);
}

CblasVectorMath::CblasVectorMath(int threads) : threads_(threads) {}

void CblasVectorMath::matrixVectorProduct(std::span<const float> matrix,
                                          std::span<const float> vector,
                                          std::span<float> out) const {
    const std::size_t rows = out.size();
    const std::size_t columns = vector.size();
    if (matrix.size() != rows * columns) {
        throw std::invalid_argument("matrix size does not match rows times columns");
    }
    if (rows == 0) {
        return;
    }
    if (columns == 0) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    cblas(threads_).sgemv(CblasRowMajor, CblasNoTrans, blasSize(rows), blasSize(columns), 1.0f,
                          matrix.data(), blasSize(columns), vector.data(), 1, 0.0f, out.data(), 1);
}

float CblasVectorMath::dot(std::span<const float> a, std::span<const float> b) const {
    if (a.size() != b.size()) {
        throw std::invalid_argument("dot product of spans of different lengths");
    }
    if (a.empty()) {
        return 0.0f;
    }
    return cblas(threads_).sdot(blasSize(a.size()), a.data(), 1, b.data(), 1);
}

VectorMath::Statistics CblasVectorMath::meanAndDeviation(std::span<const float> values) const {
    if (values.empty()) {
        return {};
    }
    // Independent accumulators break the dependency chain of one running sum,
    // so the pass stays cheap beside the matrix product it follows.
    constexpr std::size_t kLanes = 8;
    std::array<double, kLanes> sums{};
    std::array<double, kLanes> squares{};
    const std::size_t whole = values.size() - values.size() % kLanes;
    for (std::size_t i = 0; i < whole; i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const double v = values[i + lane];
            sums[lane] += v;
            squares[lane] += v * v;
        }
    }
    for (std::size_t i = whole; i < values.size(); ++i) {
        const double v = values[i];
        sums[0] += v;
        squares[0] += v * v;
    }
    double sum = 0;
    double sumOfSquares = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        sum += sums[lane];
        sumOfSquares += squares[lane];
    }
    const double count = static_cast<double>(values.size());
    const double mean = sum / count;
    // Equal values can leave the difference a hair below zero; the square
    // root of that would be NaN and no similarity would pass a threshold.
    const double variance = std::max(0.0, sumOfSquares / count - mean * mean);
    return {static_cast<float>(mean), static_cast<float>(std::sqrt(variance))};
}

}  // namespace quillark
