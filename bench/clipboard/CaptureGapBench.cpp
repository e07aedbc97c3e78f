// The longest time the GUI thread goes without running a 1 ms timer while
// another program copies something large and the capture road reads it, from
// the copy until the change handler (the pasteboard's types, the extractor's
// reads) has run: a 49 MB text/uri-list of 2.6 million short URIs, a list of
// 100,000 files, a 49 MB image. Also the resident memory after the copy was
// handled, against before. Needs an X session: run it with
// scripts/with-x11 (xclip sends the large formats in pieces).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "capture/ClipExtractor.h"
#include "common/BenchLoop.h"
#include "platform/Log.h"
#include "platform/linux/QtPasteboard.h"

namespace quillark {
namespace {

using bench::residentMegabytes;
using bench::runUntil;

class QuietLog final : public Log {
  public:
    void write(const LogEntry&) override {}
};

class Session {
  public:
    static Session* get() {
        static std::unique_ptr<Session> session = [] {
            return std::getenv("DISPLAY") == nullptr ? std::unique_ptr<Session>()
                                                     : std::make_unique<Session>();
        }();
        return session.get();
    }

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
    const Logger logger(log, LogCategory::capture);
    bool handled = false;
    pasteboard.notifyChanges([&] {
        // What the capture road does on the GUI thread for a change.
        static_cast<void>(pasteboard.types());
        static_cast<void>(ClipExtractor::extract(pasteboard, logger));
        handled = true;
    });
    qint64 longest = 0;
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        before = residentMegabytes();
        handled = false;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        ticks.start(1);
        QProcess owner;
        owner.start("xclip",
                    {"-quiet", "-selection", "clipboard", "-t", type, "-i", session->file(file)});
        const bool seen = runUntil([&] { return handled; }, 60'000);
        ticks.stop();
        after = residentMegabytes();
        owner.kill();
        owner.waitForFinished();
        if (!seen) {
            state.SkipWithError("the copy was not handled in time");
            break;
        }
    }
    pasteboard.notifyChanges({});
    state.counters["longest_gui_gap_ms"] = static_cast<double>(longest);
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

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
