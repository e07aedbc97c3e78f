// How long Return takes to hand the paste over: from asking for the snapshot
// of the clipboard to the chosen clip written in its place (the keystroke
// follows a fixed 150 ms later). The clipboard holds a 3000x2000 image from
// an owner that takes 300 ms for each image format, and its text. Return
// comes at several moments after the panel opened; with the panel reading
// ahead, and without (everything read when Return is pressed). Needs an X
// session: run it with scripts/with-x11. The counters give p50 and p95 in ms.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/BenchLoop.h"
#include "common/GrainyPicture.h"
#include "platform/linux/clipboard/QtPasteboard.h"

namespace quillark {
namespace {

using bench::displaySession;
using bench::runUntil;

void runFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; });
}

class Session {
  public:
    static Session* get() { return displaySession<Session>(); }

    Session() : app_(argc_, argv_), pasteboard_(QGuiApplication::clipboard()) {
        const QImage image = bench::grainyPicture(3000, 2000);
        const std::pair<const char*, const char*> formats[] = {{"image/png", "PNG"},
                                                               {"image/jpeg", "JPG"}};
        for (const auto& [type, format] : formats) {
            const QString file = dir_.filePath(format);
            const QByteArray bytes = bench::encodedPicture(image, format);
            std::ofstream(file.toStdString(), std::ios::binary).write(bytes.data(), bytes.size());
            arguments_ << "--delay" << type << "300";
            files_ << type << file;
        }
        const QString text = dir_.filePath("text");
        std::ofstream(text.toStdString()) << "a picture";
        files_ << "UTF8_STRING" << text;
    }

    QtPasteboard& pasteboard() { return pasteboard_; }
    QStringList ownerArguments() const { return arguments_ + files_; }

  private:
    int argc_ = 1;
    char name_[24] = "paste_latency_bench";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication app_;
    QtPasteboard pasteboard_;
    QTemporaryDir dir_;
    QStringList arguments_;
    QStringList files_;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

void BM_ReturnToClipWritten(benchmark::State& state, bool readAhead) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    QtPasteboard& pasteboard = session->pasteboard();
    // When Return comes after the panel opened, in ms: a quick user to a slow one.
    const qint64 returnAfter[] = {30, 100, 200, 400, 800, 1500};
    std::vector<double> took;
    int round = 0;
    for (auto _ : state) {
        const auto before = pasteboard.changeCount();
        QProcess owner;
        owner.start(RAW_OWNER, session->ownerArguments());
        if (!runUntil([&] { return pasteboard.changeCount() > before; })) {
            state.SkipWithError("the copy was not read in time");
            return;
        }
        pasteboard.readAhead(readAhead);
        runFor(returnAfter[round++ % std::size(returnAfter)]);
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        std::optional<qint64> written;
        pasteboard.snapshot([&](PasteboardSnapshot) {
            pasteboard.write({PasteboardItem{{{std::string(PasteboardType::string), "clip"}}}});
            written = sinceReturn.elapsed();
        });
        const bool done = runUntil([&] { return written.has_value(); });
        pasteboard.readAhead(false);
        owner.kill();
        owner.waitForFinished();
        if (!done) {
            state.SkipWithError("the snapshot never came");
            return;
        }
        took.push_back(static_cast<double>(*written));
    }
    state.counters["p50_ms"] = percentile(took, 0.5);
    state.counters["p95_ms"] = percentile(took, 0.95);
}

#ifdef RAW_OWNER
BENCHMARK_CAPTURE(BM_ReturnToClipWritten, read_ahead, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(24);
BENCHMARK_CAPTURE(BM_ReturnToClipWritten, read_at_return, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);
#endif

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
