// Throughput of the text embedder on a model of the published shape (random
// weights, Q8_0), against a bare llama.cpp loop doing the same passes with the
// same context settings. The model is generated once into
// ~/.cache/quillark/bench-models/ (or $QUILLARK_CACHE/bench-models/).
//
// Run on an otherwise idle machine: ggml's worker threads wait for each other
// at every step, so a busy neighbour slows both sides a lot.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <llama.h>

#include "genmodel/TextModelWriter.h"
#include "semantic/LlamaEmbedder.h"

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

BENCHMARK(BM_LlamaEmbedder)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BareLlamaLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_EmbedderVsBareLoop)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
