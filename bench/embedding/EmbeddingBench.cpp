// Throughput of the text embedder on a model of the published shape (random
// weights, Q8_0), against a bare llama.cpp loop doing the same passes with the
// same context settings. The model is generated once into
// ~/.cache/quillark/bench-models/ (or $QUILLARK_CACHE/bench-models/).
//
// Run on an otherwise idle machine: ggml's worker threads wait for each other
// at every step, so a busy neighbour slows both sides a lot.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <llama.h>

#include "genmodel/TextModelWriter.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"
#include "semantic/EmbeddingService.h"
#include "semantic/LlamaEmbedder.h"
#include "store/AppDatabase.h"

namespace {

namespace fs = std::filesystem;
using quillark::LlamaEmbedder;

class NullLog final : public quillark::Log {
  public:
    void write(const quillark::LogEntry&) override {}
};

fs::path cacheFolder() {
    if (const char* root = std::getenv("QUILLARK_CACHE")) {
        return fs::path(root) / "bench-models";
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
        return fs::path(xdg) / "quillark" / "bench-models";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "quillark" / "bench-models";
}

// The real-shape model, written on first use (to a temporary name, then
// renamed, so an interrupted run leaves no half file behind).
const fs::path& realShapeModel() {
    static const fs::path path = [] {
        const fs::path dir = cacheFolder();
        fs::create_directories(dir);
        const fs::path file = dir / "text-real-q8_0-seed1.gguf";
        if (!fs::exists(file)) {
            const fs::path part = dir / ("text-real-q8_0-seed1.gguf." + std::to_string(getpid()));
            quillark::genmodel::TextModelOptions options;
            options.shape = quillark::genmodel::TextModelShape::real();
            options.type = GGML_TYPE_Q8_0;
            quillark::genmodel::writeTextModel(part, options);
            fs::rename(part, file);
        }
        return file;
    }();
    return path;
}

// 16 clip texts of about 30 tokens each (the generated vocabulary has one token
// per byte, plus BOS and EOS).
std::vector<std::string> documents() {
    std::vector<std::string> texts;
    for (int i = 0; i < LlamaEmbedder::kMaxSequences; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "title: none | text: clip %02d..", i);
        texts.emplace_back(text);
    }
    return texts;
}

NullLog& nullLog() {
    static NullLog log;
    return log;
}

LlamaEmbedder& embedder() {
    static LlamaEmbedder instance(realShapeModel(), nullLog());
    return instance;
}

void BM_LlamaEmbedder(benchmark::State& state) {
    LlamaEmbedder& e = embedder();
    const std::vector<std::string> texts = documents();
    for (auto _ : state) {
        auto vectors = e.embed(texts);
        benchmark::DoNotOptimize(vectors.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.counters["tokens_per_text"] = static_cast<double>(e.tokenize(texts.front()).size());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(realShapeModel())) / 1e6;
}

// The same passes written directly against llama.cpp: same context settings,
// same tokens, one pass of 16 sequences, the pooled vectors copied out.
class BareLoop {
  public:
    BareLoop() {
        embedder();  // sets up the back end and routes llama.cpp's log away
        llama_model_params mp = llama_model_default_params();
        mp.n_gpu_layers = 999;
        model_ = llama_model_load_from_file(realShapeModel().c_str(), mp);
        llama_context_params cp = llama_context_default_params();
        cp.n_ctx = cp.n_batch = cp.n_ubatch = LlamaEmbedder::kMaxTokens;
        cp.n_seq_max = LlamaEmbedder::kMaxSequences;
        cp.pooling_type = LLAMA_POOLING_TYPE_MEAN;
        cp.embeddings = true;
        cp.kv_unified = true;
        context_ = llama_init_from_model(model_, cp);
        batch_ = llama_batch_ext_init(context_);
        threads_ = llama_n_threads(context_);
        const llama_vocab* vocab = llama_model_get_vocab(model_);
        for (const auto& text : documents()) {
            std::vector<llama_token> ids(text.size() + 9);
            const int n = llama_tokenize(vocab, text.data(), static_cast<int>(text.size()),
                                         ids.data(), static_cast<int>(ids.size()), true, true);
            ids.resize(static_cast<std::size_t>(n));
            tokens_.push_back(ids);
        }
        width_ = llama_model_n_embd_out(model_);
    }
    ~BareLoop() {
        llama_batch_ext_free(batch_);
        llama_free(context_);
        llama_model_free(model_);
    }

    std::vector<std::vector<float>> pass() {
        llama_batch_ext_clear(batch_);
        for (std::size_t s = 0; s < tokens_.size(); ++s) {
            llama_pos pos[4] = {0, 0, 0, 0};
            for (const llama_token id : tokens_[s]) {
                const int idx = llama_batch_ext_add_token(batch_, static_cast<int>(s), id);
                llama_batch_ext_set_pos(batch_, idx, pos);
                llama_batch_ext_set_output_embd(batch_, idx, true);
                ++pos[0];
            }
        }
        llama_process(context_, LLAMA_PROCESS_TYPE_ENCODE, batch_);
        std::vector<std::vector<float>> out;
        for (std::size_t s = 0; s < tokens_.size(); ++s) {
            const float* v = llama_get_embeddings_seq(context_, static_cast<int>(s));
            out.emplace_back(v, v + width_);
        }
        return out;
    }

    int threads() const { return threads_; }

  private:
    llama_model* model_ = nullptr;
    llama_context* context_ = nullptr;
    llama_batch_ext* batch_ = nullptr;
    std::vector<std::vector<llama_token>> tokens_;
    int width_ = 0;
    int threads_ = 0;
};

void BM_BareLlamaLoop(benchmark::State& state) {
    static BareLoop loop;
    for (auto _ : state) {
        auto vectors = loop.pass();
        benchmark::DoNotOptimize(vectors.data());
    }
    state.SetItemsProcessed(state.iterations() * LlamaEmbedder::kMaxSequences);
    state.counters["threads"] = loop.threads();
}

// Both in one loop, one pass of each by turns and each timed on its own, so a
// change in the machine's load hits both alike: "speed_vs_bare" is the bare
// loop's time over the embedder's (1.0 = as fast).
void BM_EmbedderVsBareLoop(benchmark::State& state) {
    static BareLoop loop;
    LlamaEmbedder& e = embedder();
    const std::vector<std::string> texts = documents();
    using Clock = std::chrono::steady_clock;
    Clock::duration embedderTime{};
    Clock::duration bareTime{};
    const auto timed = [](auto&& fn) {
        const auto start = Clock::now();
        auto vectors = fn();
        benchmark::DoNotOptimize(vectors.data());
        return Clock::now() - start;
    };
    bool embedderFirst = true;
    for (auto _ : state) {
        // Which goes first alternates, so neither always finds the caches warm.
        if (embedderFirst) {
            embedderTime += timed([&] { return e.embed(texts); });
            bareTime += timed([&] { return loop.pass(); });
        } else {
            bareTime += timed([&] { return loop.pass(); });
            embedderTime += timed([&] { return e.embed(texts); });
        }
        embedderFirst = !embedderFirst;
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double passes = static_cast<double>(state.iterations());
    state.counters["embedder_docs_per_s"] = passes * texts.size() / seconds(embedderTime);
    state.counters["bare_docs_per_s"] = passes * texts.size() / seconds(bareTime);
    state.counters["speed_vs_bare"] = seconds(bareTime) / seconds(embedderTime);
    state.counters["threads"] = loop.threads();
}

// --- A new query's first list while the indexer embeds long clips ---

class SteadyClock final : public quillark::Clock {
  public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    Duration continuousNow() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    bool sleepFor(Duration duration, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, stop, duration, [] { return false; });
    }
};

class InlineExecutor final : public quillark::Executor {
  public:
    void post(Job job) override { job(); }
};

// The real embedder as the application had it before queries got a context of
// their own: query vectors then queue behind every indexing pass.
class SharedContextProvider final : public quillark::EmbeddingProvider {
  public:
    explicit SharedContextProvider(std::shared_ptr<quillark::EmbeddingProvider> inner)
        : inner_(std::move(inner)) {}
    std::vector<quillark::EmbeddingVector> embed(const std::vector<std::string>& texts) override {
        return inner_->embed(texts);
    }

  private:
    std::shared_ptr<quillark::EmbeddingProvider> inner_;
};

// A small clip database searched by the streams.
struct SearchCorpus {
    fs::path folder;
    std::unique_ptr<quillark::AppDatabase> database;

    SearchCorpus() {
        std::string pattern = (fs::temp_directory_path() / "quillark-latency-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder = pattern;
        database = std::make_unique<quillark::AppDatabase>(folder);
        database->writer().write([](quillark::Connection& db) {
            for (int i = 0; i < 2000; ++i) {
                quillark::Clip clip;
                clip.createdAt = clip.lastUsedAt = std::chrono::system_clock::now();
                clip.text = "meeting notes number " + std::to_string(i);
                clip.contentHash = "latency-" + std::to_string(i);
                clip.byteSize = static_cast<std::int64_t>(clip.text->size());
                quillark::AppDatabase::insertClip(db, clip);
            }
        });
    }
    ~SearchCorpus() {
        database.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// /1: queries have their own context (as built); /0: they share the
// indexer's. Each iteration starts a stream for a query never seen before and
// times it until its first list, while another thread embeds 2,048-token clips
// without pause. "median_ms" is the median of those times.
void BM_FirstListWhileIndexing(benchmark::State& state) {
    const bool ownContext = state.range(0) == 1;
    SteadyClock clock;
    SearchCorpus corpus;
    quillark::EmbeddingService service(
        [ownContext]() -> std::shared_ptr<quillark::EmbeddingProvider> {
            auto real = quillark::EmbeddingService::makeProvider(realShapeModel(), nullLog());
            if (ownContext) {
                return real;
            }
            return std::make_shared<SharedContextProvider>(real);
        },
        clock, nullLog());
    if (!service.ensureLoaded()) {
        state.SkipWithError("the model did not load");
        return;
    }
    auto index =
        std::make_shared<quillark::VectorIndex>(std::make_shared<quillark::CblasVectorMath>());
    std::atomic<bool> stop{false};
    std::thread indexer([&] {
        const std::vector<std::string> longClip = {"title: none | text: " + std::string(6000, 'x')};
        while (!stop) {
            service.embed(longClip);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a pass is under way

    InlineExecutor executor;
    const auto workers = std::make_shared<quillark::SearchWorkers>();
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable arrived;
        bool first = false;
        const auto start = std::chrono::steady_clock::now();
        quillark::SearchService search(
            *corpus.database, clock,
            quillark::SearchService::Semantic{
                std::shared_ptr<quillark::QueryEmbedder>(&service, [](auto*) {}), index},
            workers);
        auto stream =
            search.results(executor, "meeting notes " + std::to_string(n++), {},
                           quillark::ClipSort::lastUsed, 200, [&](std::vector<quillark::Clip>) {
                               std::lock_guard lock(mutex);
                               first = true;
                               arrived.notify_all();
                           });
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return first; });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    stop = true;
    indexer.join();
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["max_ms"] = times.back();
    }
}

BENCHMARK(BM_LlamaEmbedder)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BareLlamaLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_EmbedderVsBareLoop)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();
BENCHMARK(BM_FirstListWhileIndexing)
    ->ArgName("own_query_context")
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FirstListWhileIndexing)
    ->ArgName("own_query_context")
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
