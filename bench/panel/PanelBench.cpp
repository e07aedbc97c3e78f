// The quick panel's latency: from a change of the query to the first list
// shown. Each run starts the live search the panel starts on a keystroke (the
// model's SearchStream over a real database of 10k or 100k clips), waits on
// the GUI thread for its first batch, and does what the panel does with it:
// fills the results list, lays it out and paints it, and builds the preview of
// the first result. Keyword only, and with a query vector given (the vector
// half then scores every clip). Queries alternate between two words so that
// every run is a real change of the query.
#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "../search/BenchCorpus.h"
#include "../search/BenchWords.h"
#include "model/SearchStream.h"
#include "platform/linux/system/SystemClock.h"
#include "search/SearchService.h"
#include "store/AppDatabase.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/panel/ResultRow.h"

namespace quillark::bench {
namespace {

// The GUI thread's queue: jobs run when the benchmark loop takes them.
class WaitingExecutor final : public Executor {
  public:
    void post(Job job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    void runOne() {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
};

// A query vector that is ready at once, as a loaded model's would be after
// embedding (embedding itself is measured with the embedder).
class GivenVector final : public QueryEmbedder {
  public:
    explicit GivenVector(Vector vector) : vector_(std::move(vector)) {}
    void queryVector(std::string, Completion done) override { done(vector_); }

  private:
    Vector vector_;
};

Corpus& corpusOf(int clips) {
    static std::map<int, std::unique_ptr<Corpus>> corpora;
    auto& corpus = corpora[clips];
    if (!corpus) {
        corpus = buildCorpus(clips, std::chrono::system_clock::now());
    }
    return *corpus;
}

// /0: two rare words (each in about 0.25 % of the clips); /1: two common
// ones (each in about 5 %).
std::string queryText(std::int64_t which, bool second) {
    if (which == 0) {
        return second ? bench::word(4000) : bench::word(1000);
    }
    return second ? bench::word(400) : bench::word(60);
}

void panelSearch(benchmark::State& state, bool withVector) {
    Corpus& corpus = corpusOf(static_cast<int>(state.range(0)));
    SystemClock clock;
    WaitingExecutor main;
    std::optional<SearchService::Semantic> semantic;
    if (withVector) {
        semantic =
            SearchService::Semantic{std::make_shared<GivenVector>(corpus.query), corpus.index};
    }
    const SearchService service(*corpus.database, clock, semantic);

    ui::ClipListModel results([] { return std::chrono::system_clock::now(); });
    QListView list;
    ui::ResultRow row;
    list.setModel(&results);
    list.setItemDelegate(&row);
    list.setUniformItemSizes(true);
    list.resize(320, 380);
    list.show();
    ui::ClipPreview preview;
    preview.resize(400, 380);
    preview.show();

    std::size_t shown = 0;
    bool second = false;
    for (auto _ : state) {
        second = !second;
        bool arrived = false;
        SearchStream stream(service, main, queryText(state.range(1), second), ClipFilter{},
                            ClipSort::lastUsed, 200);
        QObject::connect(&stream, &SearchStream::batch, [&](const std::vector<Clip>& clips) {
            results.setClips(clips);
            if (!clips.empty()) {
                preview.setClip(clips.front(), std::nullopt);
            }
            list.grab();  // lays out and paints the visible rows
            shown = clips.size();
            arrived = true;
        });
        while (!arrived) {
            main.runOne();
        }
    }
    state.counters["results"] = static_cast<double>(shown);
}

void BM_PanelKeyword(benchmark::State& state) {
    panelSearch(state, false);
}
void BM_PanelWithVector(benchmark::State& state) {
    panelSearch(state, true);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"clips", "common"});
    b->ArgsProduct({{10000, 100000}, {0, 1}});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}

BENCHMARK(BM_PanelKeyword)->Apply(sizes);
BENCHMARK(BM_PanelWithVector)->Apply(sizes);

}  // namespace
}  // namespace quillark::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
