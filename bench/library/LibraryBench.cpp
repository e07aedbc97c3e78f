// The library window at 100k clips: the time from building the window to its
// first screen of results painted, and the time to paint one full screen of
// rows and of tiles with their thumbnails read afresh.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "fakes/FakePlatform.h"
#include "model/AppModel.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/AppDatabase.h"
#include "ui/common/ClipListModel.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibraryView.h"
#include "ui/library/LibraryWindow.h"

namespace quillark {
namespace {

constexpr int kClipCount = 100'000;
constexpr int kThumbnails = 32;

// 100k clips, one in four an image with a thumbnail on disk, in a temp folder.
class Corpus {
  public:
    Corpus() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillark-library-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "thumbs");
        for (int i = 0; i < kThumbnails; ++i) {
            QImage image(256, 160, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 11 % 360, 160, 220));
            image.save(QString::fromStdString((folder_ / thumb(i)).string()), "PNG");
        }
        AppDatabase database(folder_);
        const auto now = std::chrono::system_clock::now();
        for (int batch = 0; batch < kClipCount; batch += 1000) {
            database.writer().write([&](Connection& db) {
                for (int n = batch; n < batch + 1000; ++n) {
                    Clip clip;
                    clip.createdAt = now - std::chrono::seconds(kClipCount - n);
                    clip.lastUsedAt = clip.createdAt;
                    clip.sourceBundleID = "org.example.App" + std::to_string(n % 7);
                    clip.contentHash = "hash-" + std::to_string(n);
                    if (n % 4 == 0) {
                        clip.kind = ClipKind::image;
                        clip.imagePath = thumb(n % kThumbnails);
                        clip.thumbPath = thumb(n % kThumbnails);
                    } else {
                        clip.text = "Clip number " + std::to_string(n) +
                                    " with a line of text long enough to be cut in the row";
                    }
                    clip.byteSize = 80;
                    AppDatabase::insertClip(db, clip);
                }
            });
        }
    }
    ~Corpus() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    static std::string thumb(int i) { return "thumbs/t" + std::to_string(i) + ".png"; }
    std::filesystem::path folder_;
};

struct Library {
    explicit Library(const Corpus& corpus) {
        platform.imageCodec = std::make_shared<QtImageCodec>();
        AppModel::Options options;
        options.dataDirectory = [&corpus] { return corpus.folder(); };
        model = std::make_unique<AppModel>(platform.services(), options);
        model->start();
        platform.main.runUntilIdle(std::chrono::milliseconds(200));
    }
    // Builds the window and waits for its first list of results, painted.
    std::unique_ptr<ui::LibraryWindow> firstScreen() {
        auto window = std::make_unique<ui::LibraryWindow>(*model, ui::LibraryServices{});
        window->show();
        while (window->view()->clips().empty()) {
            platform.main.runUntilIdle(std::chrono::milliseconds(5));
        }
        // The view lays its items out later in the event loop; do it now so
        // the picture holds the rows.
        window->view()->clipList()->doItemsLayout();
        window->grab();
        return window;
    }
    test::FakePlatform platform;
    std::unique_ptr<AppModel> model;
};

Corpus& corpus() {
    static Corpus shared;
    return shared;
}

void firstScreen(benchmark::State& state) {
    Library library(corpus());
    for (auto _ : state) {
        auto window = library.firstScreen();
        benchmark::DoNotOptimize(window.get());
    }
}

// One full screen of the list or the grid, every row's cache emptied first
// so thumbnails are read and times worked out again.
void paintScreen(benchmark::State& state, bool grid) {
    Library library(corpus());
    auto window = library.firstScreen();
    ui::LibraryView& view = *window->view();
    view.setShowsGrid(grid);
    QListView* list =
        grid ? static_cast<QListView*>(view.clipGrid()) : static_cast<QListView*>(view.clipList());
    const std::vector<Clip> clips = view.clips();
    for (auto _ : state) {
        // A batch of the same clips keeps every row's cache: empty the list first.
        view.clipModel()->setClips({});
        view.clipModel()->setClips(clips);
        list->doItemsLayout();
        QPixmap picture = list->viewport()->grab();
        benchmark::DoNotOptimize(picture);
    }
    state.counters["shown"] = static_cast<double>(view.clips().size());
    // A picture of the last screen painted, for a person to check.
    if (const char* dir = std::getenv("QUILLARK_GRAB_DIR")) {
        list->viewport()->grab().save(QString::fromLocal8Bit(dir) +
                                      (grid ? "/bench-tiles.png" : "/bench-rows.png"));
    }
    view.setShowsGrid(false);
}

}  // namespace
}  // namespace quillark

using quillark::firstScreen;
using quillark::paintScreen;
BENCHMARK(firstScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(paintScreen, rows, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paintScreen, tiles, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
