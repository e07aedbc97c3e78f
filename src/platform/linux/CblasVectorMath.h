#pragma once

#include "platform/VectorMath.h"

namespace quillark {

// VectorMath over CBLAS (OpenBLAS). Statistics are accumulated in double so
// that a million similarities lose no precision to rounding.
class CblasVectorMath final : public VectorMath {
  public:
    void matrixVectorProduct(std::span<const float> matrix, std::span<const float> vector,
                             std::span<float> out) const override;
    float dot(std::span<const float> a, std::span<const float> b) const override;
    Statistics meanAndDeviation(std::span<const float> values) const override;
};

}  // namespace quillark
