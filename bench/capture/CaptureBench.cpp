// The work of one copy on its way into the store: extraction from the
// pasteboard (with the content hash) and the capture service's store (the
// duplicate check, image files, the insert). Every iteration copies new
// content, so each one inserts a clip.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <stdexcept>

#include "capture/ClipCaptureService.h"
#include "capture/ClipExtractor.h"
#include "fakes/FakePasteboard.h"
#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/system/QtImageCodec.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

class Store {
  public:
    Store() : dir_(makeDir()), database_(dir_), service_(database_, images(), actor_) {}
    ~Store() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Extracts what is on the pasteboard and stores it, as one copy does.
    void copy(const Pasteboard& pasteboard, const Logger& log) {
        auto content = ClipExtractor::extract(*pasteboard.contents(), log);
        auto stored = service_.capture(std::move(*content), {"org.example.Editor", "Editor"},
                                       std::chrono::system_clock::now());
        actor_.runAll();
        benchmark::DoNotOptimize(stored.get());
    }

  private:
    static fs::path makeDir() {
        std::string pattern = (fs::temp_directory_path() / "quillark-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        return pattern;
    }
    ImageStore images() const { return ImageStore(dir_, std::make_shared<QtImageCodec>()); }

    fs::path dir_;
    AppDatabase database_;
    test::ManualExecutor actor_;
    ClipCaptureService service_;
};

std::string png4000x3000() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qRgb(x % 256, y % 256, (x * y) % 256);
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out.toStdString();
}

void copyText(benchmark::State& state) {
    Store store;
    test::MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    const std::string body(static_cast<std::size_t>(state.range(0)) - 12, 'w');
    test::FakePasteboard pasteboard;
    std::int64_t n = 0;
    for (auto _ : state) {
        // A new text each time (its first bytes), so every copy is a new clip.
        std::string text = std::to_string(++n);
        text.resize(12, ' ');
        pasteboard.copyFromOutside({{std::string(PasteboardType::string), text + body}});
        store.copy(pasteboard, logger);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(copyText)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void copyPng4000x3000(benchmark::State& state) {
    Store store;
    test::MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    const std::string png = png4000x3000();
    test::FakePasteboard pasteboard;
    std::int64_t n = 0;
    for (auto _ : state) {
        // Bytes after the end of the PNG change its hash, not its pixels.
        pasteboard.copyFromOutside({{std::string(PasteboardType::png), png + std::to_string(++n)}});
        store.copy(pasteboard, logger);
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(copyPng4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

void copyTheSameTextAgain(benchmark::State& state) {
    Store store;
    test::MemoryLog log;
    const Logger logger(log, LogCategory::capture);
    test::FakePasteboard pasteboard;
    pasteboard.copyFromOutside({{std::string(PasteboardType::string), std::string(1000, 'd')}});
    store.copy(pasteboard, logger);
    for (auto _ : state) {
        store.copy(pasteboard, logger);
    }
}
BENCHMARK(copyTheSameTextAgain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
