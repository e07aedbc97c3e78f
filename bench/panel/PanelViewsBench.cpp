// The windows on the GUI thread as the user meets them: the panel's first
// opening a few seconds after start over 10,000 clips (time until it has
// settled, and how many times it paints), opening the panel when the newest
// clip is a list of 100,000 files (time and memory), arrowing through 50
// clips that are 6000x4000 PNGs (the longest the event loop is held at a
// time), and dragging the library window for two seconds (how often the
// settings file is written).
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "fakes/FakePlatform.h"
#include "model/AppModel.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/AppDatabase.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/FileListView.h"
#include "ui/library/LibraryWindow.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

constexpr int kFiles = 100'000;
constexpr int kImages = 50;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillark-views-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// The application model over a database in `folder`, with `clips` stored.
struct Model {
    Model(const std::filesystem::path& folder, const std::vector<Clip>& clips,
          UserDefaults* defaults = nullptr) {
        {
            AppDatabase database(folder);
            database.writer().write([&](Connection& db) {
                for (const Clip& clip : clips) {
                    AppDatabase::insertClip(db, clip);
                }
            });
        }
        platform.imageCodec = std::make_shared<QtImageCodec>();
        AppModel::Options options;
        options.dataDirectory = [folder] { return folder; };
        model = std::make_unique<AppModel>(
            defaults != nullptr ? servicesWith(*defaults) : platform.services(), options);
        model->start();
        pump(200ms);
    }
    // The fake platform's services with real user defaults.
    PlatformServices servicesWith(UserDefaults& defaults) {
        return PlatformServices{platform.main,       platform.clock,
                                platform.log,        defaults,
                                platform.pasteboard, platform.access,
                                platform.workspace,  platform.systemEvents,
                                platform.keySender,  platform.accessibility,
                                platform.launcher,   platform.imageCodec,
                                platform.http,       test::FakePlatform::ownProcessID,
                                platform.vectorMath, platform.power};
    }
    // Runs the model's jobs and Qt's events for a while.
    void pump(std::chrono::milliseconds time) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < time.count()) {
            platform.main.runUntilIdle(1ms);
            QApplication::processEvents();
        }
    }
    template <typename Pred>
    void pumpUntil(Pred done) {
        while (!done()) {
            platform.main.runUntilIdle(1ms);
            QApplication::processEvents();
        }
    }
    test::FakePlatform platform;
    std::unique_ptr<AppModel> model;
};

Clip clipAt(int minutesAgo) {
    Clip clip;
    clip.createdAt = std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - std::chrono::minutes(minutesAgo));
    clip.lastUsedAt = clip.createdAt;
    clip.byteSize = 100;
    return clip;
}

// Counts the panel's paint passes that paint something (an update asked for
// by a widget, or the window's exposure), and when the last one ran.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget& window) : window_(window) {
        qApp->installEventFilter(this);
        clock_.start();
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int passes() const { return passes_; }
    double lastMs() const { return static_cast<double>(last_) / 1e6; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::UpdateRequest:
            case QEvent::Expose:
                pending_ = true;
                break;
            case QEvent::Paint: {
                auto* widget = qobject_cast<QWidget*>(watched);
                if (pending_ && widget != nullptr && widget->window() == &window_) {
                    pending_ = false;
                    ++passes_;
                    last_ = clock_.nsecsElapsed();
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

  private:
    QWidget& window_;
    QElapsedTimer clock_;
    bool pending_ = false;
    int passes_ = 0;
    qint64 last_ = 0;
};

// 10,000 text clips of 24 words, the newest last.
std::vector<Clip> wordClips(int count) {
    std::vector<Clip> clips;
    std::uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        Clip clip = clipAt(count - i);
        clip.kind = ClipKind::text;
        std::string text;
        for (int w = 0; w < 24; ++w) {
            seed = seed * 1103515245 + 12345;
            text += "word" + std::to_string((seed >> 16) % 5000) + ' ';
        }
        clip.text = text;
        clip.contentHash = "words:" + std::to_string(i);
        clips.push_back(std::move(clip));
    }
    return clips;
}

// The first opening of the panel four seconds after start, with the
// controller made when the application makes it (a second after launch),
// until the search's list has been painted and nothing more is painted: the
// time from the hotkey to that last paint, and how many paint passes it took.
// Only a process's first opening is a first one: run alone
// (--benchmark_filter=openPanelFirstTime).
void openPanelFirstTime(benchmark::State& state) {
    TempFolder folder;
    Model m(folder.path(), wordClips(10'000));
    m.pump(ui::QuickPanelController::kBuildAfterLaunch - 200ms);
    QElapsedTimer building;
    building.start();
    ui::QuickPanelController controller(*m.model);
    const double windowMs = static_cast<double>(building.nsecsElapsed()) / 1e6;
    building.restart();
    // The view, in the turn after.
    m.pumpUntil([&] { return controller.view() != nullptr; });
    const double viewMs = static_cast<double>(building.nsecsElapsed()) / 1e6;
    m.pump(4000ms - ui::QuickPanelController::kBuildAfterLaunch);
    // The field's blinking cursor would count as paints.
    QApplication::setCursorFlashTime(0);
    for (auto _ : state) {
        PaintCounter paints(controller.panel());
        controller.show();
        ui::QuickSearchView* view = controller.view();
        m.pumpUntil([&] {
            return view->results().size() ==
                   static_cast<std::size_t>(ui::QuickSearchView::kResultLimit);
        });
        // Whatever the last batch asks to paint.
        m.pump(300ms);
        state.SetIterationTime(paints.lastMs() / 1e3);
        state.counters["paints"] = paints.passes();
        state.counters["results"] = static_cast<double>(view->results().size());
        controller.closePanel();
        QApplication::processEvents();
    }
    // What building it ahead holds the GUI thread for, in its two turns.
    state.counters["build_window_ms"] = windowMs;
    state.counters["build_view_ms"] = viewMs;
}

// Opening the panel, and painting it, with a list of 100,000 files newest.
void openPanelOnAHugeFileList(benchmark::State& state) {
    TempFolder folder;
    Clip files = clipAt(0);
    files.kind = ClipKind::file;
    std::string text;
    for (int i = 0; i < kFiles; ++i) {
        text += "/home/me/Pictures/holiday/photo-" + std::to_string(i) + ".jpg\n";
    }
    files.text = text;
    files.contentHash = "files";
    Clip note = clipAt(5);
    note.kind = ClipKind::text;
    note.text = "an older note";
    note.contentHash = "note";
    Model m(folder.path(), {files, note});
    ui::QuickPanelController controller(*m.model);
    const double before = residentMegabytes();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        controller.show();
        ui::QuickSearchView* view = controller.view();
        m.pumpUntil([&] { return view->selectedClip() != nullptr; });
        controller.panel().grab();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        controller.closePanel();
        QApplication::processEvents();
    }
    // What stays once the closed panel has settled: its memory goes back a
    // second after the close.
    m.pump(1500ms);
    state.counters["rss_growth_MB"] = residentMegabytes() - before;
    // The paths listed: a hundred, the rest counted in a line under them.
    auto* listed = controller.view()->preview()->widget()->findChild<ui::FileListView*>();
    state.counters["paths_listed"] = listed ? static_cast<double>(listed->paths().size()) : 0;
}

// The longest the GUI thread is held while Down moves through 50 large PNGs,
// a step every 40 ms (a held key's repeat): a 1 ms timer measures the gaps.
void arrowThroughLargeImages(benchmark::State& state) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Images");
    {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int band = 0; band < 40; ++band) {
            painter.fillRect(0, band * 100, 6000, 100, QColor::fromHsv(band * 9, 180, 220));
        }
        painter.end();
        image.save(QString::fromStdString((folder.path() / "Images/0.png").string()), "PNG");
    }
    std::vector<Clip> clips;
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "Images/" + std::to_string(i) + ".png";
        if (i > 0) {
            std::filesystem::copy_file(folder.path() / "Images/0.png", folder.path() / name);
        }
        Clip clip = clipAt(i);
        clip.kind = ClipKind::image;
        clip.imagePath = name;
        clip.contentHash = "image-" + std::to_string(i);
        clip.byteSize = 6000 * 4000 * 4;
        clips.push_back(clip);
    }
    Model m(folder.path(), clips);
    double longest = 0;
    double longestStep = 0;
    for (auto _ : state) {
        ui::QuickPanelController controller(*m.model);
        controller.show();
        ui::QuickSearchView* view = controller.view();
        m.pumpUntil([&] { return view->results().size() == kImages; });
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, static_cast<double>(now - last) / 1e6);
            last = now;
        });
        ticker.start(1);
        for (int step = 1; step < kImages; ++step) {
            QElapsedTimer one;
            one.start();
            view->moveSelection(+1);
            longestStep = std::max(longestStep, static_cast<double>(one.nsecsElapsed()) / 1e6);
            m.pump(40ms);
        }
        // The last image arriving is part of the walk.
        m.pumpUntil([&] { return !view->preview()->isImagePending(); });
        m.pump(100ms);
        ticker.stop();
        longest = std::max(longest, gap);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_step_ms"] = longestStep;
}

// Settings-file writes while the library window is dragged for two seconds,
// a move or a resize every 16 ms, counted by inotify on the file's folder.
void dragTheLibraryWindow(benchmark::State& state) {
    TempFolder folder;
    const std::filesystem::path config = folder.path() / "config";
    std::filesystem::create_directories(config);
    const QString file = QString::fromStdString((config / "Quillark.conf").string());
    QSettingsUserDefaults defaults(file);
    Model m(folder.path(), {}, &defaults);
    double writes = 0;
    for (auto _ : state) {
        ui::LibraryWindow window(*m.model, ui::LibraryServices{});
        window.show();
        m.pump(300ms);
        defaults.flush();
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE);
        QElapsedTimer timer;
        timer.start();
        for (int step = 0; timer.elapsed() < 2000; ++step) {
            if (step % 2 == 0) {
                window.move(100 + step, 80 + step / 3);
            } else {
                window.resize(900 + step, 600);
            }
            m.pump(16ms);
        }
        const double dragged = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        m.pump(std::chrono::milliseconds(ui::LibraryWindow::kSaveDelayMs + 300));
        defaults.flush();
        char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof(buffer))) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // QSettings writes a new file and links it in place: Qt
                // writes an unnamed file ("#" and a number in inotify's
                // words) where it can, else a named temporary one.
                const std::string name = event->len > 0 ? event->name : "";
                if ((event->mask & IN_CLOSE_WRITE) != 0 && !name.empty() &&
                    (name[0] == '#' || name.rfind("Quillark.conf.", 0) == 0) &&
                    name != "Quillark.conf.lock") {
                    writes += 1;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        state.SetIterationTime(dragged);
    }
    state.counters["settings_writes"] =
        benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}

}  // namespace
}  // namespace quillark

BENCHMARK(quillark::openPanelFirstTime)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(quillark::openPanelOnAHugeFileList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(quillark::arrowThroughLargeImages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(quillark::dragTheLibraryWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
