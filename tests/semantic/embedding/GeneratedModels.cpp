/*
 * Builds, once per test process, a temporary folder named after the process id and fills it with
 * generated text models. The models differ only in output width or output weights, and the folder
 * also gets a projector and a plain text file that is not a model; the folder is removed when the
 * static instance is destroyed at exit. Free helpers write PPM images, draw deterministic test
 * pictures, measure cosine and length, and turn a thrown EmbedError into its message.
 */
#include "GeneratedModels.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "semantic/EmbedError.h"

namespace quillark::test {

const GeneratedModels& GeneratedModels::get() {
    // A function-local static is built on the first call, with thread-safe construction, and
    // destroyed at normal exit, which runs the destructor that removes `dir`.
    static const GeneratedModels models;
    return models;
}

GeneratedModels::GeneratedModels() {
    using namespace genmodel;
    // The process id in the folder name keeps test programs that run at the same time from writing
    // into, or deleting, each other's models.
    dir = std::filesystem::temp_directory_path() /
          ("quillark-embedding-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    text = dir / "text.gguf";
    wide = dir / "wide.gguf";
    narrow = dir / "narrow.gguf";
    nan = dir / "nan.gguf";
    zero = dir / "zero.gguf";
    projector = dir / "mmproj.gguf";
    notAModel = dir / "notes.gguf";

    TextModelOptions options;
    writeTextModel(text, options);
    options.shape.outputWidth = 768;
    writeTextModel(wide, options);
    options.shape.outputWidth = 256;
    writeTextModel(narrow, options);
    // `options` carries over from the previous writes, so the width must go back to 512 after
    // `narrow`'s 256; `nan` and `zero` then differ from `text` only in their output weights.
    options.shape.outputWidth = 512;
    options.output = OutputWeights::nan;
    writeTextModel(nan, options);
    options.output = OutputWeights::zeros;
    writeTextModel(zero, options);
    writeProjector(projector, {});
    std::ofstream(notAModel) << "These are meeting notes, not a model.\n";
}

GeneratedModels::~GeneratedModels() {
    // The error_code overload never throws, so a failed removal cannot escape a destructor that
    // runs during static destruction.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void writePpm(const std::filesystem::path& path, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    // P6 header: width, height and a maximum of 255, followed by raw bytes, so `rgb` must hold
    // width*height*3 bytes.
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

std::vector<std::uint8_t> testPicture(int width, int height, int seed) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Red ramps from 0 at the left edge to 255 at the right edge; max(1, ...) avoids a
            // division by zero when the width is 1.
            p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
            // Blue is a checkerboard of 7x5-pixel cells, and the seed flips its phase and shifts
            // it, so seed 0 gives 0 or 200 and seed 1 gives 213 or 13.
            p[2] = static_cast<std::uint8_t>(((x / 7 + y / 5 + seed) % 2) * 200 + seed * 13);
        }
    }
    return rgb;
}

float cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, aa = 0, bb = 0;
    // The loop stops at the shorter vector; if either vector is all zeros, the result is 0/0,
    // which is NaN.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        dot += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return static_cast<float>(dot / std::sqrt(aa * bb));
}

double length(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) {
        s += double(x) * x;
    }
    return std::sqrt(s);
}

// Only EmbedError is caught; any other exception passes through to the test.
std::string messageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EmbedError& e) {
        return e.message();
    }
    return "(no error)";
}

}  // namespace quillark::test
