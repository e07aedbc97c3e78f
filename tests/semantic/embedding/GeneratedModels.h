#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillark::test {

// Small random-weight model files written once per test program into a
// temporary folder that is removed at exit.
class GeneratedModels {
  public:
    static const GeneratedModels& get();

    std::filesystem::path dir;
    std::filesystem::path text;       // 512-wide output
    std::filesystem::path wide;       // 768-wide output, same seed
    std::filesystem::path narrow;     // 256-wide output
    std::filesystem::path nan;        // every pooled vector non-finite
    std::filesystem::path zero;       // every pooled vector zero
    std::filesystem::path projector;  // gemma4v over `text`
    std::filesystem::path notAModel;  // a text file

    ~GeneratedModels();

  private:
    GeneratedModels();
};

// Writes a binary PPM image (RGB bytes, rows of width x 3).
void writePpm(const std::filesystem::path& path, int width, int height,
              const std::vector<std::uint8_t>& rgb);

// A deterministic colourful picture.
std::vector<std::uint8_t> testPicture(int width, int height, int seed = 0);

float cosine(const std::vector<float>& a, const std::vector<float>& b);
double length(const std::vector<float>& v);

// The message of the EmbedError that `fn` throws, or "(no error)".
std::string messageOf(const std::function<void()>& fn);

}  // namespace quillark::test
