// The longest time the GUI thread goes without running a 1 ms timer while
// another program copies something large and the capture road takes it, from
// the copy until the extraction worker has made its capture job: a 49 MB
// text/uri-list of 2.6 million short URIs (dropped past the text cap), a list
// of 100,000 files, a 49 MB image, and one line of text to compare with. The
// road is the application's: the GUI thread checks the change's types against
// the skip rules and hands the contents to the worker, which extracts the clip
// and queues the job. Also the resident memory before the first copy and
// after the last one's job was taken off the queue (as the store does); run
// one case at a time (--benchmark_filter) to compare them. Needs an X
// session: run it with scripts/with-x11 (xclip sends the large formats in
// pieces).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stop_token>
#include <string>

#include "capture/CaptureJobQueue.h"
#include "capture/ExtractionWorker.h"
#include "capture/SkipRules.h"
#include "common/BenchLoop.h"
#include "platform/Log.h"
#include "platform/SerialExecutor.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/system/SystemClock.h"

namespace quillark {
namespace {

using bench::displaySession;
using bench::residentMegabytes;
using bench::runUntil;

// The CPU time the calling thread has used.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class QuietLog final : public Log {
  public:
    void write(const LogEntry&) override {}
};

class Session {
  public:
    static Session* get() { return displaySession<Session>(); }

    Session() : app_(argc_, argv_), pasteboard_(QGuiApplication::clipboard()) {
        write("short-uris", [](std::ofstream& out) {
            for (int i = 0; out.tellp() < 49'000'000; ++i) {
                out << "file:///t/" << i << "\r\n";
            }
        });
        write("files", [](std::ofstream& out) {
            for (int i = 0; i < 100'000; ++i) {
                out << "file:///home/user/Pictures/holiday/IMG_" << i << ".jpg\r\n";
            }
        });
        write("line", [](std::ofstream& out) { out << "one line of text"; });
        write("image", [](std::ofstream& out) {
            std::mt19937 random(7);
            std::string bytes(49'000'000, '\0');
            for (auto& byte : bytes) {
                byte = static_cast<char>(random());
            }
            out << bytes;
        });
    }

    QtPasteboard& pasteboard() { return pasteboard_; }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    void write(const QString& name, const std::function<void(std::ofstream&)>& fill) {
        std::ofstream out(dir_.filePath(name).toStdString(), std::ios::binary);
        fill(out);
    }

    int argc_ = 1;
    char name_[24] = "capture_gap_bench";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication app_;
    QtPasteboard pasteboard_;
    QTemporaryDir dir_;
};

void BM_LongestGuiGapWhileCapturing(benchmark::State& state, QString type, QString file) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    QtPasteboard& pasteboard = session->pasteboard();
    QuietLog log;
    SystemClock clock;
    CaptureJobQueue jobs;
    std::atomic<bool> handled = false;
    qint64 longest = 0;
    // What the GUI thread itself ran in that gap: on a loaded machine the
    // rest of a gap is time it waited for a core.
    double longestCpu = 0;
    double before = 0;
    double after = 0;
    {
        SerialExecutor worker;
        ExtractionWorker extraction(worker, jobs, Logger(log, LogCategory::capture));
        pasteboard.notifyChanges([&] {
            // What the capture road does on the GUI thread for a change.
            auto contents = pasteboard.contents();
            static_cast<void>(skipReason(contents->types(), std::nullopt, std::nullopt, {}));
            extraction.extract(std::move(contents), {}, clock.now());
            worker.post([&] { handled = true; });
        });
        for (auto _ : state) {
            if (before == 0) {
                before = residentMegabytes();
            }
            handled = false;
            QElapsedTimer elapsed;
            elapsed.start();
            qint64 last = 0;
            double lastCpu = threadCpuMs();
            QTimer ticks;
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                const qint64 now = elapsed.elapsed();
                const double cpu = threadCpuMs();
                if (now - last > longest) {
                    longest = now - last;
                    longestCpu = cpu - lastCpu;
                }
                last = now;
                lastCpu = cpu;
            });
            ticks.start(1);
            QProcess owner;
            owner.start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i",
                                  session->file(file)});
            const bool seen = runUntil([&] { return handled.load(); }, 60'000);
            ticks.stop();
            // Stored: the job leaves the queue and is gone.
            std::stop_source stop;
            while (jobs.size() > 0) {
                static_cast<void>(jobs.pop(stop.get_token()));
            }
            // What is let go of in the background has gone by then.
            runUntil([] { return false; }, 300);
            after = residentMegabytes();
            owner.kill();
            owner.waitForFinished();
            if (!seen) {
                state.SkipWithError("the copy was not handled in time");
                break;
            }
        }
        pasteboard.notifyChanges({});
    }
    state.counters["longest_gui_gap_ms"] = static_cast<double>(longest);
    state.counters["longest_gap_cpu_ms"] = longestCpu;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
}

BENCHMARK_CAPTURE(BM_LongestGuiGapWhileCapturing, uri_list_49_MB, QString("text/uri-list"),
                  QString("short-uris"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_LongestGuiGapWhileCapturing, files_100k, QString("text/uri-list"),
                  QString("files"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_LongestGuiGapWhileCapturing, image_49_MB, QString("image/png"),
                  QString("image"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_LongestGuiGapWhileCapturing, one_line, QString("text/plain"), QString("line"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
