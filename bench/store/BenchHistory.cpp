#include "BenchHistory.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/BenchWords.h"
#include "store/AppDatabase.h"

namespace quillark::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kVocabulary = 20'000;
constexpr int kWordsPerClip = 20;
constexpr int kBatch = 10'000;
constexpr int kApps = 12;

fs::path cacheRoot() {
    if (const char* chosen = std::getenv("QUILLARK_BENCH_CACHE"); chosen && *chosen) {
        return chosen;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache" / "quillark" / "bench";
}

class ClipMaker {
  public:
    explicit ClipMaker(int total)
        : total_(total),
          now_(std::chrono::time_point_cast<std::chrono::milliseconds>(
              std::chrono::system_clock::now())) {
        std::vector<double> weights;
        for (int rank = 1; rank <= kApps; ++rank) {
            weights.push_back(1.0 / rank);
        }
        app_ = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    Clip make(int i) {
        Clip clip;
        clip.createdAt = clip.lastUsedAt = now_ - std::chrono::seconds(total_ - i);
        const int app = app_(random_);
        clip.sourceBundleID = "org.bench.App" + std::to_string(app);
        clip.sourceAppName = "Bench App " + std::to_string(app);
        clip.contentHash = "bench:" + std::to_string(i);
        if (i % 50 == 0) {
            clip.kind = ClipKind::image;
            clip.imagePath = "bench-" + std::to_string(i) + ".png";
            clip.thumbPath = "bench-" + std::to_string(i) + "-thumb.png";
            clip.ocrText = sentence();
            clip.byteSize = 250'000;
            return clip;
        }
        if (i % 50 == 1) {
            clip.kind = ClipKind::file;
            clip.text = "/home/user/Documents/" + word(i) + ".pdf";
        } else if (i % 33 == 2) {
            clip.kind = ClipKind::url;
            clip.url = "https://example.org/" + word(i) + "/" + word(i / 7);
        } else {
            clip.text = sentence();
        }
        clip.byteSize = static_cast<std::int64_t>(clip.text ? clip.text->size() : clip.url->size());
        return clip;
    }

  private:
    std::string sentence() {
        std::string text;
        for (int w = 0; w < kWordsPerClip; ++w) {
            text += word(uniform_(random_)) + ' ';
        }
        if (chance_(random_) < 0.37) {
            text += BenchHistory::commonWord;
            text += ' ';
        }
        if (chance_(random_) < 0.03) {
            text += BenchHistory::mediumWord;
            text += ' ';
        }
        if (chance_(random_) < 0.003) {
            text += BenchHistory::rareWord;
        }
        return text;
    }

    int total_;
    Date now_;
    std::mt19937 random_{7};
    std::uniform_int_distribution<int> uniform_{0, kVocabulary - 1};
    std::uniform_real_distribution<double> chance_{0.0, 1.0};
    std::discrete_distribution<int> app_;
};

void generate(int clips, const fs::path& folder) {
    std::fprintf(stderr, "Generating a history of %d clips in %s ...\n", clips, folder.c_str());
    fs::create_directories(folder);
    AppDatabase database(folder);
    ClipMaker maker(clips);
    for (int first = 0; first < clips; first += kBatch) {
        database.writer().write([&](Connection& db) {
            for (int i = first; i < std::min(clips, first + kBatch); ++i) {
                AppDatabase::insertClip(db, maker.make(i));
            }
        });
    }
    database.writer().writeWithoutTransaction(
        [](Connection& db) { db.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

}  // namespace

fs::path BenchHistory::folder(int clips) {
    const fs::path folder = cacheRoot() / ("history-" + std::to_string(clips));
    if (fs::exists(folder / AppDatabase::fileName)) {
        return folder;
    }
    // Made aside and renamed when whole, so an interrupted run leaves nothing half made.
    const fs::path partial = cacheRoot() / ("history-" + std::to_string(clips) + ".partial");
    fs::remove_all(partial);
    generate(clips, partial);
    fs::remove_all(folder);
    fs::rename(partial, folder);
    return folder;
}

void BenchHistory::copyTo(int clips, const fs::path& destination) {
    const fs::path source = folder(clips) / AppDatabase::fileName;
    fs::create_directories(destination);
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::remove(destination / (std::string(AppDatabase::fileName) + suffix));
    }
    fs::copy_file(source, destination / AppDatabase::fileName,
                  fs::copy_options::overwrite_existing);
}

}  // namespace quillark::bench
