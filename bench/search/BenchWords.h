#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace quillark::bench {

// Pronounceable made-up words, so the tokenizer sees ordinary terms.
inline std::string word(int n) {
    static const char* const kSyllables[] = {"ka",  "lo", "mi",  "ten", "ru",  "sa", "vo",  "dre",
                                             "pin", "go", "shu", "el",  "bar", "ni", "qua", "zo"};
    std::string out;
    do {
        out += kSyllables[n % 16];
        n /= 16;
    } while (n > 0);
    return out;
}

// Zipf-like word ranks below `vocabulary` from a cheap generator: rank ~ N^u,
// so common words appear in most clips and most words in few.
class WordSource {
  public:
    WordSource(std::uint64_t seed, int vocabulary) : state_(seed | 1), vocabulary_(vocabulary) {}
    int next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const double u = double((state_ * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
        return std::min(vocabulary_ - 1, int(std::pow(double(vocabulary_), u)) - 1);
    }

  private:
    std::uint64_t state_;
    int vocabulary_;
};

}  // namespace quillark::bench
