// The start-up import of pictures for file clips over a large generated
// history (see BenchHistory: every fiftieth clip a file). "first" is a start
// that looks through every file clip, as each start did before the import
// remembered how far it had got (and as the first start after the upgrade
// still does); "later" is every start after that. Counters: the process's CPU
// time and the bytes it read per run.
//   build/bench/capture/file_image_import_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capture/ClipCaptureService.h"
#include "platform/linux/QtImageCodec.h"
#include "store/BenchHistory.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Bytes asked of read calls (the file cache included), from /proc/self/io.
double readBytes() {
    std::ifstream in("/proc/self/io");
    std::string label;
    double value = 0;
    while (in >> label >> value) {
        if (label == "rchar:") {
            return value;
        }
    }
    return 0;
}

void BM_FileImageImport(benchmark::State& state) {
    const int clips = static_cast<int>(state.range(0));
    const bool later = state.range(1) != 0;
    test::TempDir data;
    bench::BenchHistory::copyTo(clips, data.path());
    AppDatabase database(data.path());  // migrates the copy
    ClipCaptureService service(database, ImageStore(data.path(), std::make_shared<QtImageCodec>()));
    service.backfillFileImages().get();  // warms the file cache, and marks the history examined
    double cpu = 0, read = 0;
    for (auto _ : state) {
        if (!later) {
            state.PauseTiming();
            database.writer().write(
                [](Connection& db) { AppDatabase::setFileImagesExaminedThrough(db, 0); });
            state.ResumeTiming();
        }
        const double cpuBefore = cpuSeconds(), readBefore = readBytes();
        service.backfillFileImages().get();
        cpu += cpuSeconds() - cpuBefore;
        read += readBytes() - readBefore;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / runs * 1e3;
    state.counters["read_MB"] = read / runs / 1e6;
    state.SetLabel(later ? "later" : "first");
}
BENCHMARK(BM_FileImageImport)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
