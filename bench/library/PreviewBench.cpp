// Long texts and large files in the previews, on the GUI thread as the user
// meets them: steps from one long text clip to the next in the clip preview
// (shared by the panel, the library and the menu's hover preview) and Down in
// the library's list over such clips, a step every 50 ms, measured as the
// longest the GUI thread is held, in a fresh process once it has run the
// preview warm-up the application runs a second after start (its own
// longest step is reported too: in this bare process, its first, the font
// database loading, which the application's windows have done by then); and
// Quick Look asked for several large files in a row, as Space and the arrows
// do, timed from the last request to its content shown. The allocator is set
// up as the application sets it up: what a long text's layout finds in the
// heap decides how much fresh memory its turn touches.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/HeapTuning.h"
#include "fakes/FakePlatform.h"
#include "model/AppModel.h"
#include "store/AppDatabase.h"
#include "support/TempDir.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/PreviewWarmUp.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibraryView.h"
#include "ui/library/LibraryWindow.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

constexpr int kClips = 8;
constexpr int kSteps = 40;

enum class Shape { base64, shortLines, cjk };

// About 24,000 characters of text `seed` makes different from its siblings.
std::string longText(Shape shape, int seed) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    switch (shape) {
        case Shape::base64:
            for (int i = 0; i < 24'000; ++i) {
                text += kDigits[(i * 7 + seed * 13 + i / 5) % 64];
            }
            break;
        case Shape::shortLines:
            for (int i = 0; text.size() < 24'000; ++i) {
                text += "row " + std::to_string(seed) + "." + std::to_string(i) + "\n";
            }
            break;
        case Shape::cjk:
            // Three bytes each in UTF-8; a line break every 400 characters.
            for (int i = 0; i < 24'000; ++i) {
                const char32_t c = 0x4E00 + static_cast<char32_t>((i * 31 + seed * 97) % 6000);
                text += static_cast<char>(0xE0 | (c >> 12));
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
                if (i % 400 == 399) {
                    text += '\n';
                }
            }
            break;
    }
    return text;
}

Clip textClip(Shape shape, int seed) {
    Clip clip;
    clip.id = seed + 1;
    clip.kind = ClipKind::text;
    clip.text = longText(shape, seed);
    clip.createdAt = std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - std::chrono::minutes(seed));
    clip.lastUsedAt = clip.createdAt;
    clip.contentHash = "long-" + std::to_string(seed);
    clip.byteSize = static_cast<std::int64_t>(clip.text->size());
    return clip;
}

double milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void press(QWidget* widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Qt's events for `ms` milliseconds.
void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        // What the application's event loop does each turn; a loop run by
        // hand never deletes what was left for later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The longest the GUI thread is held while `step` runs every 50 ms for
// `steps` steps: a 1 ms timer notes the gaps between its ticks, in wall time
// and in the GUI thread's own CPU time (which a loaded machine does not
// stretch), with the pages the thread faulted in during the longest. Also the mean time of a step's
// own turn of the event loop, in wall and in CPU time.
struct Walk {
    double longestWallMs = 0;
    double longestCpuMs = 0;
    long longestCpuFaults = 0;
    double meanStepMs = 0;
    double meanStepCpuMs = 0;
};

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long threadMinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The longest gaps between the ticks of a 1 ms timer while `body` runs the
// event loop.
Walk gaps(const std::function<void()>& body) {
    Walk result;
    QElapsedTimer clock;
    clock.start();
    double lastWall = 0;
    double lastCpu = threadCpuMs();
    long lastFaults = threadMinorFaults();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double wall = milliseconds(clock);
        const double cpu = threadCpuMs();
        const long faults = threadMinorFaults();
        result.longestWallMs = std::max(result.longestWallMs, wall - lastWall);
        if (cpu - lastCpu > result.longestCpuMs) {
            result.longestCpuMs = cpu - lastCpu;
            result.longestCpuFaults = faults - lastFaults;
        }
        lastWall = wall;
        lastCpu = cpu;
        lastFaults = faults;
    });
    ticker.start(1);
    body();
    ticker.stop();
    return result;
}

Walk walk(int steps, const std::function<void(int)>& step) {
    double total = 0;
    double totalCpu = 0;
    Walk result = gaps([&] {
        for (int i = 0; i < steps; ++i) {
            QElapsedTimer one;
            one.start();
            const double cpu = threadCpuMs();
            step(i);
            total += milliseconds(one);
            totalCpu += threadCpuMs() - cpu;
            wait(50);
        }
        wait(200);  // what a step left for later turns is part of the walk
    });
    result.meanStepMs = total / steps;
    result.meanStepCpuMs = totalCpu / steps;
    return result;
}

// What the application does on idle turns after start, before any preview
// shows a clip; the longest of its steps.
Walk warmUp() {
    return gaps([] {
        ui::PreviewWarmUp warm;
        warm.start();
        while (!warm.isDone()) {
            wait(1);
        }
    });
}

void report(benchmark::State& state, const Walk& walked, const Walk& warmed) {
    state.counters["warm_up_longest_cpu_ms"] = warmed.longestCpuMs;
    state.counters["longest_gap_ms"] = walked.longestWallMs;
    state.counters["longest_gap_cpu_ms"] = walked.longestCpuMs;
    state.counters["longest_gap_page_faults"] = static_cast<double>(walked.longestCpuFaults);
    state.counters["mean_step_ms"] = walked.meanStepMs;
    state.counters["mean_step_cpu_ms"] = walked.meanStepCpuMs;
}

// The preview in a window of the library detail's size; each step shows the
// next clip (as the panel and the hover preview do) and paints it.
void previewWalk(benchmark::State& state, Shape shape) {
    std::vector<Clip> clips;
    for (int i = 0; i < kClips; ++i) {
        clips.push_back(textClip(shape, i));
    }
    const Walk warmed = warmUp();
    ui::ClipPreview preview;
    preview.resize(450, 640);
    preview.show();
    wait(50);
    Walk walked;
    for (auto _ : state) {
        walked = walk(kSteps, [&](int i) {
            preview.setClip(clips[static_cast<std::size_t>(i % kClips)], std::nullopt);
            preview.repaint();
        });
        state.SetIterationTime(walked.meanStepMs / 1e3);
    }
    report(state, walked, warmed);
}

// The library over `kClips` long texts; each step is Down in its list (Home
// after the last), the detail painted.
void libraryWalk(benchmark::State& state, Shape shape) {
    test::TempDir folder;
    {
        AppDatabase database(folder.path());
        database.writer().write([&](Connection& db) {
            for (int i = 0; i < kClips; ++i) {
                Clip clip = textClip(shape, i);
                clip.id.reset();
                AppDatabase::insertClip(db, clip);
            }
        });
    }
    test::FakePlatform platform;
    AppModel::Options options;
    options.dataDirectory = [&folder] { return folder.path(); };
    const Walk warmed = warmUp();
    auto model = std::make_unique<AppModel>(platform.services(), options);
    model->start();
    ui::LibraryWindow window(*model, ui::LibraryServices{});
    window.show();
    ui::LibraryView& view = *window.view();
    while (view.clips().size() < kClips) {
        platform.main.runUntilIdle(5ms);
        QApplication::processEvents();
    }
    ui::LibraryClipList* list = view.clipList();
    QApplication::setActiveWindow(&window);
    list->setFocus();
    press(list, Qt::Key_Home);
    wait(50);
    Walk walked;
    for (auto _ : state) {
        walked = walk(kSteps, [&](int) {
            press(list, list->currentIndex().row() == kClips - 1 ? Qt::Key_Home : Qt::Key_Down);
            window.repaint();
        });
        state.SetIterationTime(walked.meanStepMs / 1e3);
    }
    report(state, walked, warmed);
    if (const char* dir = std::getenv("QUILLARK_GRAB_DIR")) {
        window.grab().save(QString::fromLocal8Bit(dir) + "/bench-library-long-text.png");
    }
}

// Quick Look asked for `count` large pictures 40 ms apart (a held arrow
// key): the time from the last request to its picture shown.
void quickLookLastOfSeveral(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    test::TempDir folder;
    std::vector<QUrl> files;
    {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int band = 0; band < 40; ++band) {
            painter.fillRect(0, band * 100, 6000, 100, QColor::fromHsv(band * 9, 180, 220));
        }
        painter.end();
        for (int i = 0; i < count; ++i) {
            const auto path = folder.path() / ("picture-" + std::to_string(i) + ".png");
            image.save(QString::fromStdString(path.string()), "PNG");
            files.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        }
    }
    for (auto _ : state) {
        ui::QuickLookWindow window([] {});
        for (int i = 0; i < count; ++i) {
            window.showFile(files[static_cast<std::size_t>(i)]);
            if (i + 1 < count) {
                wait(40);
            }
        }
        QElapsedTimer timer;
        timer.start();
        while (window.mode() == "loading") {
            wait(1);
        }
        state.SetIterationTime(milliseconds(timer) / 1e3);
    }
}

}  // namespace
}  // namespace quillark

using quillark::libraryWalk;
using quillark::previewWalk;
using quillark::quickLookLastOfSeveral;
using quillark::Shape;
BENCHMARK_CAPTURE(previewWalk, base64, Shape::base64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(previewWalk, shortLines, Shape::shortLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(previewWalk, cjk, Shape::cjk)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(libraryWalk, base64, Shape::base64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(libraryWalk, shortLines, Shape::shortLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(libraryWalk, cjk, Shape::cjk)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(quickLookLastOfSeveral)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    quillark::HeapTuning::apply();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
