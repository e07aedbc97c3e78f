// Round trips per second through the index helper: the real executable in its
// helper role, started once and kept, answering OCR requests for a 1000x300
// picture with four lines of text, and image requests on generated models.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "platform/TextImage.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "platform/linux/system/SystemClock.h"
#include "semantic/IndexHelper.h"
#include "support/TempDir.h"

namespace {

using namespace quillark;

class NullLog final : public Log {
  public:
    void write(const LogEntry&) override {}
};

struct HelperFixture {
    HelperFixture(const std::string& textModel, const std::string& visionEncoder)
        : launcher(QUILLARK_EXECUTABLE),
          helper(textModel, visionEncoder, launcher, clock, Logger(log, LogCategory::indexing)) {}
    NullLog log;
    SystemClock clock;
    PosixChildProcessLauncher launcher;
    IndexHelper helper;
};

void BM_OcrRoundTrip(benchmark::State& state) {
    test::TempDir dir;
    const std::string image = dir.file("text.png");
    test::writeTextPng(
        image,
        {"Invoice #4821 total: $1,234.56 due 2024-03-15", "support@example.com or call 555-0142",
         "Meeting moved to Thursday", "Room 4B at 10 am"},
        1000, 300);
    HelperFixture fixture(dir.file("text.gguf"), dir.file("vision.gguf"));
    fixture.helper.send("ocr", image);  // start the child and the engine
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.helper.send("ocr", image));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OcrRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// arg 0: tiny generated models; arg 1: the published dimensions (about 570 MB
// of random weights, written first; seconds per image).
void BM_ImageRoundTrip(benchmark::State& state) {
    const bool real = state.range(0) == 1;
    test::TempDir dir;
    genmodel::TextModelOptions text;
    genmodel::ProjectorOptions projector;
    if (real) {
        text.shape = genmodel::TextModelShape::real();
        text.type = GGML_TYPE_Q8_0;
        projector.shape = genmodel::ProjectorShape::real();
        projector.type = GGML_TYPE_Q8_0;
    }
    projector.shape.textEmbedding = text.shape.embedding;
    const std::string textModel = dir.file("text.gguf");
    const std::string visionEncoder = dir.file("vision.gguf");
    genmodel::writeTextModel(textModel, text);
    genmodel::writeProjector(visionEncoder, projector);
    const std::string image = dir.file("picture.png");
    test::writeTextPng(image, {"A picture with some words", "and a second line"}, 768, 768);

    HelperFixture fixture(textModel, visionEncoder);
    fixture.helper.send("image", image);  // start the child, load both models
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.helper.send("image", image));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(real ? "real-shape models, 768x768" : "tiny models, 768x768");
}
BENCHMARK(BM_ImageRoundTrip)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The real-shape models take a few seconds to write and seconds per image:
    // only on request.
    if (std::getenv("QUILLARK_BENCH_REAL_MODELS") != nullptr) {
        benchmark::RegisterBenchmark("BM_ImageRoundTrip/real", BM_ImageRoundTrip)
            ->Arg(1)
            ->Iterations(3)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
