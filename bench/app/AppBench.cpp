// The application's start: from creating it to the tray icon being shown in
// the tray host with the recent clips in its menu, over a history of 10k and
// of 100k clips (Smart search off), and the resident memory once started.
// Needs an X11 session with a tray host: scripts/with-x11 build/bench/app/app_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/TrayIcon.h"
#include "common/BenchLoop.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/AppDatabase.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using bench::residentMegabytes;

constexpr std::chrono::seconds kReadyTimeout{60};

// Private settings and runtime folders, and one data folder per history size.
struct Session {
    test::TempDir root;
    std::unique_ptr<QApplication> app;
    double qtStartMs = 0;

    Session() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = root.path() / name;
            std::filesystem::create_directory(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
        QElapsedTimer timer;
        timer.start();
        static int argc = 1;
        static char name[] = "app_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName("Quillark");
        QApplication::setQuitOnLastWindowClosed(false);
        qtStartMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QSettingsUserDefaults defaults;
        defaults.set("onboarded", true);
        defaults.set("models.wanted", false);
    }

    // XDG_DATA_HOME for a history of `clips` clips, filled on first use.
    void useHistory(int clips) {
        const auto home = root.path() / ("data-" + std::to_string(clips));
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        if (std::filesystem::exists(home)) {
            return;
        }
        std::filesystem::create_directories(home);
        AppDatabase database(AppDatabase::defaultDirectory());
        std::mt19937 random(7);
        std::uniform_int_distribution<int> word(0, 5000);
        const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now());
        constexpr int kBatch = 2000;
        for (int first = 0; first < clips; first += kBatch) {
            database.writer().write([&](Connection& db) {
                for (int i = first; i < std::min(clips, first + kBatch); ++i) {
                    Clip clip;
                    clip.createdAt = clip.lastUsedAt = now - std::chrono::seconds(clips - i);
                    std::string text;
                    for (int w = 0; w < 24; ++w) {
                        text += "word" + std::to_string(word(random)) + ' ';
                    }
                    clip.text = text;
                    clip.contentHash = "bench:" + std::to_string(i);
                    clip.byteSize = static_cast<std::int64_t>(text.size());
                    AppDatabase::insertClip(db, clip);
                }
            });
        }
    }
};

// Made on first use; ended by main before static destruction, while Qt still stands.
std::unique_ptr<Session>& sessionSlot() {
    static std::unique_ptr<Session> s;
    return s;
}

Session& session() {
    if (!sessionSlot()) {
        sessionSlot() = std::make_unique<Session>();
    }
    return *sessionSlot();
}

bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = kReadyTimeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QEventLoop round;
        QTimer::singleShot(1, &round, &QEventLoop::quit);
        round.exec();
    }
    return true;
}

void BM_StartToTrayReady(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X11 session with a tray host (scripts/with-x11)");
        return;
    }
    Session& s = session();
    const int clips = static_cast<int>(state.range(0));
    s.useHistory(clips);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        state.SkipWithError("no tray host in this session");
        return;
    }
    double resident = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto application = std::make_unique<Application>();
        application->launch();
        AppModel& model = application->delegate().model();
        const bool ready = runUntil([&] {
            return application->shellBuilt() && application->tray().icon().isVisible() &&
                   application->tray().icon().geometry().isValid() &&
                   model.recentClips().size() == 15;
        });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!ready) {
            state.SkipWithError("the tray icon was not ready in time");
            break;
        }
        resident = residentMegabytes();
        application.reset();
        // Lets the last deliveries and the other instance's socket go before the next start.
        runUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    state.counters["qapplication_ms"] = s.qtStartMs;
    state.counters["resident_MB"] = resident;
}
BENCHMARK(BM_StartToTrayReady)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace quillark

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quillark::sessionSlot().reset();
    return 0;
}
