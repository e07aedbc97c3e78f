#pragma once

#include <cstddef>
#include <span>

namespace quillark {

// The few vector routines the semantic search needs, over single-precision
// floats. Implementations must be safe to call from several threads at once.
class VectorMath {
  public:
    struct Statistics {
        float mean = 0;
        // Population standard deviation; never negative and never NaN for
        // finite input, even when rounding would make the variance dip below 0.
        float deviation = 0;
    };

    virtual ~VectorMath() = default;

    // out[r] = dot(row r of `matrix`, `vector`) for a row-major matrix of
    // out.size() rows and vector.size() columns; `matrix` holds exactly
    // out.size() * vector.size() floats.
    virtual void matrixVectorProduct(std::span<const float> matrix, std::span<const float> vector,
                                     std::span<float> out) const = 0;

    // The dot product of two spans of equal length.
    virtual float dot(std::span<const float> a, std::span<const float> b) const = 0;

    // Mean and population deviation of `values`; zeros for an empty span.
    virtual Statistics meanAndDeviation(std::span<const float> values) const = 0;
};

}  // namespace quillark
