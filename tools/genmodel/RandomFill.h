#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <ggml.h>

namespace quillark::genmodel {

// What a generated tensor is filled with.
enum class Fill { random, ones, zeros, nan };

// Deterministic pseudo-random weights. Every tensor draws from a stream seeded
// by the file's seed and the tensor's own name, so adding or removing one tensor
// leaves the bytes of all the others unchanged (a trimmed projector then matches
// the plain one), and the thread count never changes the result.
class RandomFill {
  public:
    explicit RandomFill(std::uint64_t seed) : seed_(seed) {}

    // `count` floats for the tensor `name`: normal(0, 0.1) for `random`.
    std::vector<float> values(std::string_view name, Fill fill, std::int64_t count) const;

    // The tensor's bytes in its own type (F32, F16 or a row-quantised type);
    // `rowLength` is ne[0], the length of one quantisation row.
    std::vector<std::uint8_t> bytes(std::string_view name, Fill fill, ggml_type type,
                                    std::int64_t rowLength, std::int64_t count) const;

  private:
    std::uint64_t seed_;
};

// The fill the generators use for a tensor of a given name: norms and scales are
// one (an identity in these architectures), everything else random.
Fill defaultFillFor(std::string_view name);

}  // namespace quillark::genmodel
