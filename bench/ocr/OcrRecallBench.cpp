// Word recall and time per picture of the index helper's text recognition (the
// recognizer the helper runs, in this process: its CPU time holds up on a busy
// machine, where the wall time of a child does not) on
// generated screenshot-like pictures: light and dark pages, flat and gradient
// coloured headers with light or dark type, small interface text, some stored
// as JPEG and some scaled down to 75 %. Each kind is one benchmark of five
// pictures, the last one takes all of them: the time is per pass over the
// pictures, the counters give their number and the recall (words found / words
// drawn). Run with OMP_THREAD_LIMIT=1 for comparable CPU times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RecallWords.h"
#include "platform/TextImage.h"
#include "platform/linux/ocr/TesseractTextRecognizer.h"
#include "support/TempDir.h"

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using namespace quillark;
using test::Screenshot;

const std::vector<std::string> kHeaderLines = {
    "Invoice 4471 total 1,250 EUR", "Quarterly revenue dashboard",  "Project Aurora weekly status",
    "Order 88213 shipped today",    "Support ticket 5530 resolved", "Welcome back Maria Lopez",
    "Payroll run for November",     "Release 3.14 notes",
};
const std::vector<std::string> kBodyLines = {
    "Meeting moved to Thursday at 10 am", "Contact support@example.com for help",
    "Balance due 2,480.15 by March 31",   "Server load 42 percent on node seven",
    "Deploy build 1187 to staging",       "Reset the password before Friday",
    "Tracking number 7731 0042 9918",     "Lunch with the design team at noon",
    "Renewal price 99 dollars per year",  "Backup finished without errors",
};

// One kind of picture: what the header and page look like.
struct Kind {
    const char* name;
    Screenshot::Theme theme;
    Screenshot::Header header;
    Screenshot::Rgb from;
    Screenshot::Rgb to;
    bool darkHeaderText;
};

const std::vector<Kind> kKinds = {
    {"light page", Screenshot::Theme::light, Screenshot::Header::none, {}, {}, false},
    {"dark page", Screenshot::Theme::dark, Screenshot::Header::none, {}, {}, false},
    {"flat header", Screenshot::Theme::light, Screenshot::Header::flat, {37, 99, 235}, {}, false},
    {"gradient header",
     Screenshot::Theme::light,
     Screenshot::Header::verticalGradient,
     {135, 206, 250},
     {0, 0, 128},
     false},
    {"horizontal gradient header",
     Screenshot::Theme::light,
     Screenshot::Header::horizontalGradient,
     {135, 206, 250},
     {0, 0, 128},
     false},
    {"gradient header, dark page",
     Screenshot::Theme::dark,
     Screenshot::Header::diagonalGradient,
     {236, 72, 153},
     {76, 29, 149},
     false},
    {"light gradient header",
     Screenshot::Theme::light,
     Screenshot::Header::horizontalGradient,
     {254, 249, 195},
     {251, 146, 60},
     true},
};

// The variations every kind is drawn in: text size, scale, compression.
struct Variant {
    int textPixels;
    double scale;
    int jpegQuality;
};
const std::vector<Variant> kVariants = {
    {11, 1.0, 0}, {10, 1.0, 0}, {11, 1.0, 70}, {14, 0.75, 0}, {14, 0.75, 80},
};

std::vector<std::string> words(const std::string& text) {
    return bench::recallWords(text);
}

struct Picture {
    std::string path;
    std::vector<std::string> words;
};

void drawKind(const test::TempDir& dir, std::size_t kindIndex, std::vector<Picture>& pictures) {
    const Kind& kind = kKinds[kindIndex];
    for (std::size_t v = 0; v < kVariants.size(); ++v) {
        const std::size_t n = kindIndex * kVariants.size() + v;
        Screenshot picture;
        picture.theme = kind.theme;
        picture.header = kind.header;
        picture.headerFrom = kind.from;
        picture.headerTo = kind.to;
        picture.darkHeaderText = kind.darkHeaderText;
        picture.textPixels = kVariants[v].textPixels;
        picture.scale = kVariants[v].scale;
        picture.jpegQuality = kVariants[v].jpegQuality;
        if (kind.header != Screenshot::Header::none) {
            picture.headerLines = {kHeaderLines[n % kHeaderLines.size()]};
        }
        picture.bodyLines = {kBodyLines[n % kBodyLines.size()],
                             kBodyLines[(n + 3) % kBodyLines.size()]};
        const std::string path =
            dir.file("picture-" + std::to_string(n) + (picture.jpegQuality > 0 ? ".jpg" : ".png"));
        test::writeScreenshot(path, picture);
        std::string drawn;
        for (const auto& line : picture.headerLines) {
            drawn += line + "\n";
        }
        for (const auto& line : picture.bodyLines) {
            drawn += line + "\n";
        }
        pictures.push_back({path, words(drawn)});
    }
}

// arg: the kind's index, or the number of kinds for every picture at once.
void BM_OcrRecall(benchmark::State& state) {
    const auto kindIndex = static_cast<std::size_t>(state.range(0));
    const bool all = kindIndex == kKinds.size();
    test::TempDir dir;
    std::vector<Picture> pictures;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        if (all || k == kindIndex) {
            drawKind(dir, k, pictures);
        }
    }
    TesseractTextRecognizer recognizer;
    recognizer.recognizeImage(fileBytes(pictures.front().path));  // load the engine

    // QUILLARK_BENCH_VERBOSE=1 lists every word that was not read.
    const bool verbose = std::getenv("QUILLARK_BENCH_VERBOSE") != nullptr;
    std::size_t found = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        found = 0;
        drawn = 0;
        for (const Picture& picture : pictures) {
            const std::string text = recognizer.recognizeImage(fileBytes(picture.path));
            const std::vector<std::string> read = words(text);
            const std::multiset<std::string> readSet(read.begin(), read.end());
            for (const std::string& word : picture.words) {
                const bool hit = readSet.count(word) > 0;
                found += hit ? 1 : 0;
                if (!hit && verbose) {
                    std::fprintf(stderr, "missed \"%s\" in %s (read: %s)\n", word.c_str(),
                                 picture.path.c_str(), text.c_str());
                }
            }
            drawn += picture.words.size();
        }
    }
    state.counters["recall"] = double(found) / double(drawn);
    state.counters["pictures"] = double(pictures.size());
    state.SetLabel(all ? "all kinds" : kKinds[kindIndex].name);
}
BENCHMARK(BM_OcrRecall)
    ->DenseRange(0, static_cast<int>(kKinds.size()))
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
