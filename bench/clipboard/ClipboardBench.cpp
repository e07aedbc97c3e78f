// The longest time the GUI thread goes without running a 10 ms timer while a
// hostile program owns the clipboard, from its taking the clipboard until a
// normal copy made right after it has been read. Needs an X session: run it
// with scripts/with-x11. Each iteration is one such round; the counters give
// the longest gap over all rounds and the rounds' mean duration.
//
// next_copy_after_*: how long a copy made right after another program took
// the clipboard waits to be read (from starting xclip until its text is
// read): after an owner that never answers, and, to compare, after a normal
// copy (xclip too).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/BenchLoop.h"
#include "platform/linux/clipboard/QtPasteboard.h"

namespace quillark {
namespace {

using bench::displaySession;
using bench::runUntil;

class Session {
  public:
    static Session* get() { return displaySession<Session>(); }

    Session() : app_(argc_, argv_), pasteboard_(QGuiApplication::clipboard()) {
        dir_.setAutoRemove(true);
        flood_ = dir_.filePath("flood");
        std::ofstream(flood_.toStdString()).close();
        std::filesystem::resize_file(flood_.toStdString(), 200'000'000);  // sparse
    }

    QtPasteboard& pasteboard() { return pasteboard_; }
    const QString& flood() const { return flood_; }

  private:
    int argc_ = 1;
    char name_[16] = "clipboard_bench";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication app_;
    QtPasteboard pasteboard_;
    QTemporaryDir dir_;
    QString flood_;
};

// Starts `process` as xclip copying `text`; true once the pasteboard has read it.
bool copyAndRead(QtPasteboard& pasteboard, QProcess& process, const std::string& text) {
    process.start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
    process.write(text.c_str());
    process.closeWriteChannel();
    return runUntil([&] { return pasteboard.data(PasteboardType::string) == text; });
}

void BM_LongestGuiGapUnderHostileOwner(benchmark::State& state, QString program,
                                       QStringList arguments) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    if (program == "flood") {
        program = "xclip";
        arguments = {"-quiet", "-selection", "clipboard", "-i", session->flood()};
    }
    QtPasteboard& pasteboard = session->pasteboard();
    qint64 longest = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        ticks.start(10);

        const auto before = pasteboard.changeCount();
        QProcess hostile;
        hostile.start(program, arguments);
        const bool seen = runUntil([&] { return pasteboard.changeCount() > before; });
        const std::string text = "normal copy " + std::to_string(++round);
        QProcess normal;
        const bool after = copyAndRead(pasteboard, normal, text);
        ticks.stop();
        for (QProcess* process : {&hostile, &normal}) {
            process->kill();
            process->waitForFinished();
        }
        if (!seen || !after) {
            state.SkipWithError("a change was not seen in time");
            return;
        }
    }
    state.counters["longest_gui_gap_ms"] = static_cast<double>(longest);
}

void BM_NextCopyAfter(benchmark::State& state, QString program, QStringList arguments) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    QtPasteboard& pasteboard = session->pasteboard();
    qint64 longest = 0;
    qint64 total = 0;
    int round = 0;
    for (auto _ : state) {
        const auto owners = pasteboard.ownerChangeCount();
        QProcess first;
        first.start(program, arguments);
        if (program == "xclip") {
            first.write("the first copy");
            first.closeWriteChannel();
        }
        const bool taken = runUntil([&] { return pasteboard.ownerChangeCount() > owners; });
        const std::string text = "next copy " + std::to_string(++round);
        QElapsedTimer clock;
        clock.start();
        QProcess next;
        const bool read = copyAndRead(pasteboard, next, text);
        const qint64 took = clock.elapsed();
        for (QProcess* process : {&first, &next}) {
            process->kill();
            process->waitForFinished();
        }
        if (!taken || !read) {
            state.SkipWithError("a change was not seen in time");
            return;
        }
        longest = std::max(longest, took);
        total += took;
        runUntil([] { return false; }, 300);
    }
    state.counters["next_copy_read_ms_max"] = static_cast<double>(longest);
    state.counters["next_copy_read_ms_mean"] = static_cast<double>(total) / round;
}

BENCHMARK_CAPTURE(BM_NextCopyAfter, normal_copy, QString("xclip"),
                  QStringList{"-quiet", "-selection", "clipboard", "-i"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
#ifdef HOSTILE_OWNER
BENCHMARK_CAPTURE(BM_NextCopyAfter, owner_never_answers, HOSTILE_OWNER, QStringList{"silent"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LongestGuiGapUnderHostileOwner, never_answers, HOSTILE_OWNER,
                  QStringList{"silent"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LongestGuiGapUnderHostileOwner, lists_20_sends_none, HOSTILE_OWNER,
                  QStringList{"lister"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif
BENCHMARK_CAPTURE(BM_LongestGuiGapUnderHostileOwner, offers_200_MB, QString("flood"), QStringList{})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
