#pragma once

#include <filesystem>

namespace quillark::bench {

// A clip history of a chosen size for the benchmarks that need a large one,
// generated once into a cache folder ($QUILLARK_BENCH_CACHE, else
// ~/.cache/quillark/bench) and reused by later runs. Mostly texts of about
// twenty words from a twenty-thousand-word vocabulary; every fiftieth clip an
// image (already recognised), every fiftieth a file, every thirty-third a
// link; twelve source applications, a few with most of the clips.
class BenchHistory {
  public:
    // A word in 37% of the clips, one in 3%, and one in a few hundred.
    static constexpr const char* commonWord = "report";
    static constexpr const char* mediumWord = "invoice";
    static constexpr const char* rareWord = "zyzzogeton";

    // The data folder whose quillark.sqlite holds `clips` clips, made first when missing.
    static std::filesystem::path folder(int clips);
    // A fresh copy of that folder's database at `destination` (a data folder,
    // created when missing), for a run that may change it.
    static void copyTo(int clips, const std::filesystem::path& destination);
};

}  // namespace quillark::bench
