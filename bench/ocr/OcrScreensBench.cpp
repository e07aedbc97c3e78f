// Word recall and CPU time per picture of the index helper's "ocr" requests on
// real screenshots: web pages rendered by a browser and windows of real
// programs, at 1x and 2x scale, as PNG and as JPEG (made by
// bench/ocr/generate-screens). Two sets: bench/ocr/screens, which recognition
// has been tuned on, and bench/ocr/held-out, which it never is: its numbers
// tell how the tuning carries over to screenshots it has not seen. Every
// request goes through the helper's own request handling (file check,
// recognizer, reply encoding) in this process, with the helper's two OpenMP
// threads. One benchmark per kind of screenshot, then one over each set; the
// counters give the recall (words read / words shown, each word counted as
// often as it is shown), the words read that the picture does not show
// (junk a keyword search would find it by) and the process CPU time per
// picture. QUILLARK_BENCH_VERBOSE=1 lists the words missed and the junk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RecallWords.h"
#include "platform/linux/ocr/TesseractTextRecognizer.h"
#include "platform/linux/system/QtImageCodec.h"
#include "semantic/IndexHelperProcess.h"
#include "semantic/IndexHelperProtocol.h"

namespace {

using namespace quillark;
namespace fs = std::filesystem;

std::vector<std::string> words(const std::string& text) {
    return bench::recallWords(text);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Picture {
    std::string path;
    std::string kind;  // e.g. "page-dashboard"
    std::vector<std::string> words;
};

// <kind>-<scale>x.<png|jpg>, with its text in <kind>-<scale>x.txt or else
// <kind>.txt.
std::vector<Picture> loadPictures(const fs::path& folder) {
    std::vector<Picture> pictures;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path path = entry.path();
        if (path.extension() != ".png" && path.extension() != ".jpg") {
            continue;
        }
        const std::string stem = path.stem().string();
        const std::string kind = stem.substr(0, stem.rfind('-'));
        fs::path truth = folder / (stem + ".txt");
        if (!fs::exists(truth)) {
            truth = folder / (kind + ".txt");
        }
        pictures.push_back({path.string(), kind, words(readFile(truth))});
    }
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.path < b.path; });
    return pictures;
}

// Words read that the picture shows nowhere.
std::size_t junk(const std::vector<std::string>& shown, const std::vector<std::string>& read,
                 std::vector<std::string>* listed) {
    const std::set<std::string> known(shown.begin(), shown.end());
    std::size_t count = 0;
    for (const std::string& word : read) {
        if (known.count(word) == 0) {
            ++count;
            if (listed != nullptr) {
                listed->push_back(word);
            }
        }
    }
    return count;
}

std::string listed(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) {
        list += " " + word;
    }
    return list;
}

// Words of `shown` found in `read`, each read word matching one shown word.
std::size_t found(const std::vector<std::string>& shown, const std::vector<std::string>& read,
                  std::vector<std::string>* missed) {
    std::multiset<std::string> left(read.begin(), read.end());
    std::size_t hits = 0;
    for (const std::string& word : shown) {
        const auto it = left.find(word);
        if (it != left.end()) {
            left.erase(it);
            ++hits;
        } else if (missed != nullptr) {
            missed->push_back(word);
        }
    }
    return hits;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class Helper {
  public:
    Helper()
        : process_(
              "", "", recognizer_,
              [](const std::string&, const std::string&) {
                  return std::unique_ptr<IndexHelperProcess::ImageEmbedder>();
              },
              &codec_) {}

    std::string recognize(const std::string& path) {
        const IndexHelperResponse reply =
            decodeResponse(process_.handle(encodeRequest({"ocr", path})));
        if (reply.error) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), reply.error->c_str());
        }
        return reply.text.value_or(std::string());
    }

  private:
    QtImageCodec codec_;
    TesseractTextRecognizer recognizer_;
    IndexHelperProcess process_;
};

Helper& helper() {
    static Helper instance;
    return instance;
}

void recallOf(benchmark::State& state, const std::vector<Picture>& pictures) {
    const bool verbose = std::getenv("QUILLARK_BENCH_VERBOSE") != nullptr;
    std::size_t hits = 0;
    std::size_t shown = 0;
    std::size_t junkWords = 0;
    double cpu = 0;
    for (auto _ : state) {
        hits = 0;
        shown = 0;
        junkWords = 0;
        const double start = processCpuSeconds();
        for (const Picture& picture : pictures) {
            const std::vector<std::string> read = words(helper().recognize(picture.path));
            std::vector<std::string> missed;
            std::vector<std::string> extra;
            hits += found(picture.words, read, verbose ? &missed : nullptr);
            junkWords += junk(picture.words, read, verbose ? &extra : nullptr);
            shown += picture.words.size();
            if (!missed.empty()) {
                std::fprintf(stderr, "%s missed:%s\n", picture.path.c_str(),
                             listed(missed).c_str());
            }
            if (!extra.empty()) {
                std::fprintf(stderr, "%s junk:%s\n", picture.path.c_str(), listed(extra).c_str());
            }
        }
        cpu += processCpuSeconds() - start;
    }
    const double passes = double(state.iterations());
    state.counters["recall"] = double(hits) / double(shown);
    state.counters["junk_words"] = double(junkWords);
    state.counters["pictures"] = double(pictures.size());
    state.counters["cpu_ms_per_picture"] = 1000.0 * cpu / passes / double(pictures.size());
}

void registerSet(const std::string& set, const std::vector<Picture>& all) {
    std::map<std::string, std::vector<Picture>> byKind;
    for (const Picture& picture : all) {
        byKind[picture.kind].push_back(picture);
    }
    for (const auto& [kind, pictures] : byKind) {
        benchmark::RegisterBenchmark((set + "/" + kind).c_str(), recallOf, pictures)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((set + "/all").c_str(), recallOf, all)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // The index helper runs Tesseract with two OpenMP threads; the OpenMP
    // runtime reads its limit when it is loaded, so set it and start again.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
        ::setenv("OMP_THREAD_LIMIT", "2", 1);
        ::execv("/proc/self/exe", argv);
    }
    const std::vector<Picture> tuned = loadPictures(QUILLARK_OCR_SCREENS);
    const std::vector<Picture> heldOut = loadPictures(QUILLARK_OCR_HELD_OUT);
    helper().recognize(tuned.front().path);  // load the engine
    registerSet("tuned", tuned);
    registerSet("held-out", heldOut);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
