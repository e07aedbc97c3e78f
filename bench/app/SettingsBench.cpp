// The GUI thread's longest stall while it reads and sets user defaults and
// the writer thread syncs them to a slow disk (each fsync held 400 ms, as on
// a busy disk). Needs no display.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "TimerGap.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "support/DiskSyncGate.h"

namespace quillark {
namespace {

constexpr auto kSyncTime = std::chrono::milliseconds(400);
constexpr int kRunMs = 3000;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "settings_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_SettingsReadsWhileTheWriterSyncs(benchmark::State& state) {
    application();
    test::DiskSyncGate::setDelay(kSyncTime);
    QTemporaryDir dir;
    double longest = 0;
    for (auto _ : state) {
        QSettingsUserDefaults defaults(dir.filePath("Quillark.conf"));
        bench::TimerGap gap;
        int tick = 0;
        // Reads on every tick, as views do while painting; a set every 100 ms
        // (a slider being dragged) keeps the writer syncing.
        QTimer reads;
        reads.setInterval(5);
        QObject::connect(&reads, &QTimer::timeout, [&] {
            benchmark::DoNotOptimize(defaults.boolValue("capture.isPaused"));
            benchmark::DoNotOptimize(defaults.integerValue("history.maxClips"));
            if (++tick % 20 == 0) {
                defaults.set("history.maxClips", std::int64_t{tick});
            }
        });
        reads.start();
        QTimer::singleShot(kRunMs, &application(), &QCoreApplication::quit);
        gap.longestSince();
        QCoreApplication::exec();
        longest = gap.longestSince();
        state.SetIterationTime(longest / 1e3);
        reads.stop();
        defaults.flush();
    }
    test::DiskSyncGate::setDelay(std::chrono::milliseconds(0));
    state.counters["longest_gui_stall_ms"] = longest;
}
BENCHMARK(BM_SettingsReadsWhileTheWriterSyncs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
