// The real executable started over a large history generated in SQLite (see
// BenchHistory; retention keeps everything, Smart search off): the time from
// starting it to the first copy stored, its resident memory once it is idle,
// and again after three keyword filters typed into its panel (a word in 37% of
// the clips, one in 3%, a rare one), with the longest GUI-thread stall seen
// meanwhile. The first start over a fresh copy (which also migrates it) warms
// up and is not counted. Needs an X11 session with a window manager:
//   scripts/with-x11 build/bench/app/startup_bench
// Another build's executable (to compare): QUILLARK_BENCH_EXECUTABLE=<path>.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PingProbe.h"
#include "common/BenchLoop.h"
#include "common/RunningApp.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/AppDatabase.h"
#include "store/BenchHistory.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using bench::BenchHistory;
using bench::runUntil;
namespace fs = std::filesystem;

constexpr int kMeasuredStarts = 3;
constexpr qint64 kCaptureTimeoutMs = 60'000;
constexpr qint64 kIdleTimeoutMs = 30'000;

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "startup_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QGuiApplication app(argc, argv);
    return app;
}

void pause(qint64 ms) {
    runUntil([] { return false; }, ms);
}

std::string procField(int pid, const std::string& file, const std::string& label) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(label, 0) == 0) {
            return line.substr(label.size());
        }
    }
    return {};
}

double residentMegabytes(int pid) {
    const std::string kb = procField(pid, "status", "VmRSS:");
    return kb.empty() ? 0 : std::stod(kb) / 1024.0;
}

// User plus system time in clock ticks.
long long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoll(field);
        } else if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// Waits until the process has used no more than a tick of processor time in
// each of three 200 ms spans.
void waitIdle(int pid) {
    long long last = cpuTicks(pid);
    int quiet = 0;
    runUntil(
        [&] {
            pause(200);
            const long long now = cpuTicks(pid);
            quiet = now - last <= 1 ? quiet + 1 : 0;
            last = now;
            return quiet >= 3;
        },
        kIdleTimeoutMs);
}

void xdotool(const QStringList& arguments) {
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

std::int64_t highestClipId(const fs::path& database) {
    sqlite3* db = nullptr;
    std::int64_t highest = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT max(id) FROM clips", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            highest = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return highest;
}

struct Measures {
    double firstCaptureMs = -1;
    double readyMB = 0;
    double filteredMB = 0;
    double filterStallMs = 0;
};

class Session {
  public:
    explicit Session(int clips) {
        application();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
            const auto folder = root_.path() / name;
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
        QSettingsUserDefaults defaults;
        defaults.set("onboarded", true);
        defaults.set("models.wanted", false);
        defaults.set("history.retentionDays", std::int64_t{0});
        defaults.flush();
        data_ = AppDatabase::defaultDirectory();
        BenchHistory::copyTo(clips, data_);
    }

    Measures start(bool withFilters) {
        Measures measures;
        const fs::path database = data_ / AppDatabase::fileName;
        const std::int64_t before = highestClipId(database);
        QElapsedTimer clock;
        clock.start();
        bench::RunningApp app(QUILLARK_EXECUTABLE, root_.path() / "quillark.log");
        int copy = 0;
        QTimer copies;
        copies.setInterval(15);
        QObject::connect(&copies, &QTimer::timeout, [&] {
            QGuiApplication::clipboard()->setText(
                QStringLiteral("startup bench copy %1 %2").arg(++copies_).arg(++copy));
        });
        copies.start();
        const bool captured =
            runUntil([&] { return highestClipId(database) > before; }, kCaptureTimeoutMs);
        copies.stop();
        if (!captured) {
            return measures;
        }
        measures.firstCaptureMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // Ready includes the quick panel, which is built a second after launch.
        runUntil([&] { return clock.elapsed() > 2000; }, 5000);
        waitIdle(app.pid());
        measures.readyMB = residentMegabytes(app.pid());
        if (withFilters) {
            filter(app.pid(), measures);
        }
        return measures;
    }

  private:
    void filter(int pid, Measures& measures) {
        bench::PingProbe probe(pid);
        xdotool({"key", "--clearmodifiers", "ctrl+alt+v"});
        pause(500);
        probe.longestSince();
        for (const char* word :
             {BenchHistory::commonWord, BenchHistory::mediumWord, BenchHistory::rareWord}) {
            xdotool({"key", "--clearmodifiers", "ctrl+a"});
            xdotool({"type", "--delay", "40", QString::fromLatin1(word)});
            waitIdle(pid);
        }
        measures.filterStallMs = probe.found() ? probe.longestSince() : -1;
        measures.filteredMB = residentMegabytes(pid);
        xdotool({"key", "Escape"});
    }

    test::TempDir root_;
    fs::path data_;
    int copies_ = 0;
};

void BM_StartToFirstCapture(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X11 session (scripts/with-x11)");
        return;
    }
    Session session(static_cast<int>(state.range(0)));
    session.start(false);  // migrates the fresh copy and warms the file cache
    Measures worst;
    double ready = 0, filtered = 0;
    int runs = 0;
    for (auto _ : state) {
        const Measures m = session.start(runs == kMeasuredStarts - 1);
        if (m.firstCaptureMs < 0) {
            state.SkipWithError("no copy was captured in time");
            return;
        }
        state.SetIterationTime(m.firstCaptureMs / 1e3);
        ready += m.readyMB;
        if (runs == kMeasuredStarts - 1) {
            filtered = m.filteredMB;
            worst.filterStallMs = m.filterStallMs;
        }
        ++runs;
    }
    state.counters["rss_ready_MB"] = ready / runs;
    state.counters["rss_after_filters_MB"] = filtered;
    state.counters["filter_gui_stall_ms"] = worst.filterStallMs;
}
BENCHMARK(BM_StartToFirstCapture)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredStarts);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
