#pragma once

#include "platform/VectorMath.h"

namespace quillark {

// VectorMath over CBLAS (OpenBLAS). Statistics are accumulated in double so
// that a million similarities lose no precision to rounding.
//
// OpenBLAS is this process's alone (the model runtime brings its own kernels).
// It is loaded at the first product, and the instance that asks first sets its
// thread count for the process: every core but two. A search ranks its
// keywords on two database readers beside the product, and OpenBLAS's workers
// spin on the CPU for a while after each product; given every core, they
// leave those readers waiting for one. Throws std::runtime_error from a
// product when OpenBLAS cannot be loaded.
class CblasVectorMath final : public VectorMath {
  public:
    static int defaultThreads();

    explicit CblasVectorMath(int threads = defaultThreads());

    void matrixVectorProduct(std::span<const float> matrix, std::span<const float> vector,
                             std::span<float> out) const override;
    float dot(std::span<const float> a, std::span<const float> b) const override;
    Statistics meanAndDeviation(std::span<const float> values) const override;

  private:
    int threads_;
};

}  // namespace quillark
