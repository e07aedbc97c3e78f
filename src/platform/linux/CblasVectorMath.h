#pragma once

#include "platform/VectorMath.h"

namespace quillark {

// VectorMath over CBLAS (OpenBLAS). Statistics are accumulated in double so
// that a million similarities lose no precision to rounding.
//
// OpenBLAS is this process's alone (the model runtime brings its own kernels),
// so the first instance sets its thread count for the process: half the cores.
// Its workers spin on the CPU for a while after every product, and a search
// runs its keyword ranking on two database readers beside the product; with
// every core given to the product those readers and the window wait for one.
class CblasVectorMath final : public VectorMath {
  public:
    static int defaultThreads();

    explicit CblasVectorMath(int threads = defaultThreads());

    void matrixVectorProduct(std::span<const float> matrix, std::span<const float> vector,
                             std::span<float> out) const override;
    float dot(std::span<const float> a, std::span<const float> b) const override;
    Statistics meanAndDeviation(std::span<const float> values) const override;
};

}  // namespace quillark
