// The clip store's costs at 100k clips, each beside the bare SQLite statement
// doing the same work on the same file: inserting a clip, the listing query
// and the keyword query (rare word, common word, short prefixes).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/AppDatabase.h"
#include "store/ClipRecord.h"

namespace quillark {
namespace {

constexpr int kClipCount = 100'000;
constexpr int kWordsPerClip = 28;
constexpr int kVocabulary = 20'000;
constexpr std::int64_t kKeywordLimit = 200;
constexpr const char* kRareWord = "zyzzogeton";

const std::string kKeywordSQL =
    "SELECT clips.*, bm25(clips_fts) AS rank FROM clips_fts\n"
    "JOIN clips ON clips.id = clips_fts.rowid\n"
    "WHERE clips_fts MATCH ?\n"
    "ORDER BY rank\n"
    "LIMIT ?";

Date at(std::int64_t seconds) {
    return Date(std::chrono::seconds(1'700'000'000 + seconds));
}

// Words made of syllables, drawn with a Zipf distribution as natural text is.
class TextSource {
  public:
    TextSource() : random_(42) {
        const char* consonants = "bcdfghklmnprstvw";
        const char* vowels = "aeiou";
        std::vector<double> weights;
        for (int rank = 1; rank <= kVocabulary; ++rank) {
            std::string word;
            int n = rank;
            for (int syllables = 2 + rank % 3; syllables > 0; --syllables) {
                word += consonants[n % 16];
                word += vowels[(n / 16) % 5];
                n = n / 7 + rank * 31 + syllables;
            }
            words_.push_back(word);
            weights.push_back(1.0 / rank);
        }
        zipf_ = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    std::string sentence() {
        std::string text;
        for (int i = 0; i < kWordsPerClip; ++i) {
            text += words_[zipf_(random_)];
            text += i + 1 == kWordsPerClip ? "." : " ";
        }
        return text;
    }
    const std::string& mostCommonWord() const { return words_[0]; }
    std::mt19937& random() { return random_; }

  private:
    std::mt19937 random_;
    std::vector<std::string> words_;
    std::discrete_distribution<int> zipf_;
};

Clip makeClip(TextSource& source, int n) {
    Clip clip;
    clip.createdAt = at(n);
    clip.lastUsedAt = at(n);
    clip.kind = n % 10 == 0 ? ClipKind::url : ClipKind::text;
    clip.text = source.sentence();
    if (clip.kind == ClipKind::url) {
        clip.url = "https://example.org/page/" + std::to_string(n);
    }
    clip.sourceBundleID = "org.example.App" + std::to_string(n % 12);
    clip.sourceAppName = "App " + std::to_string(n % 12);
    clip.contentHash = "bench-" + std::to_string(n);
    clip.pinned = n % 50 == 0;
    clip.dupCount = 1 + (n * 7919) % 13;
    clip.byteSize = static_cast<std::int64_t>(clip.text->size());
    return clip;
}

// The 100k-clip database in a temp folder, built once per run, with a bare
// connection of its own on the same file.
class Corpus {
  public:
    Corpus() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillark-store-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        database_ = std::make_unique<AppDatabase>(folder_);
        build();
        const std::string path = (folder_ / AppDatabase::fileName).string();
        if (sqlite3_open_v2(path.c_str(), &bare_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open the bench database");
        }
        sqlite3_busy_timeout(bare_, 5000);
        sqlite3_exec(bare_, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON", nullptr,
                     nullptr, nullptr);
    }
    ~Corpus() {
        sqlite3_close_v2(bare_);
        database_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    AppDatabase& database() { return *database_; }
    sqlite3* bare() { return bare_; }
    TextSource& source() { return source_; }
    int nextClipNumber() { return next_++; }

  private:
    void build() {
        std::vector<int> rare;
        for (int i = 0; i < 3; ++i) {
            rare.push_back(static_cast<int>(source_.random()() % kClipCount));
        }
        const auto started = std::chrono::steady_clock::now();
        for (int batch = 0; batch < kClipCount; batch += 1000) {
            database_->writer().write([&](Connection& db) {
                for (int n = batch; n < batch + 1000; ++n) {
                    Clip clip = makeClip(source_, n);
                    if (std::find(rare.begin(), rare.end(), n) != rare.end()) {
                        *clip.text += std::string(" ") + kRareWord;
                    }
                    AppDatabase::insertClip(db, clip);
                }
            });
        }
        database_->writer().write([](Connection& db) { db.execute("PRAGMA optimize"); });
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "Built %d clips in %.2f s\n", kClipCount, seconds);
        next_ = kClipCount;
    }

    std::filesystem::path folder_;
    std::unique_ptr<AppDatabase> database_;
    sqlite3* bare_ = nullptr;
    TextSource source_;
    int next_ = 0;
};

// A prepared statement of the bare connection, finalized at the end.
class BareStatement {
  public:
    BareStatement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                               nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~BareStatement() { sqlite3_finalize(statement_); }
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

std::optional<std::string> bareText(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

// The same decoding as the store's, by column position: what any caller must do.
Clip bareClip(sqlite3_stmt* s) {
    Clip clip;
    clip.id = sqlite3_column_int64(s, 0);
    clip.createdAt = *parseDate(*bareText(s, 1));
    clip.lastUsedAt = *parseDate(*bareText(s, 2));
    clip.kind = *clipKindFromRawValue(*bareText(s, 3));
    clip.sourceBundleID = bareText(s, 4);
    clip.sourceAppName = bareText(s, 5);
    clip.text = bareText(s, 6);
    if (sqlite3_column_type(s, 7) != SQLITE_NULL) {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 7));
        clip.rtfData = Blob(data, data + sqlite3_column_bytes(s, 7));
    }
    clip.url = bareText(s, 8);
    clip.imagePath = bareText(s, 9);
    clip.thumbPath = bareText(s, 10);
    clip.ocrText = bareText(s, 11);
    clip.contentHash = *bareText(s, 12);
    clip.pinned = sqlite3_column_int64(s, 13) != 0;
    if (sqlite3_column_type(s, 14) != SQLITE_NULL) {
        clip.groupID = sqlite3_column_int64(s, 14);
    }
    clip.dupCount = sqlite3_column_int64(s, 15);
    clip.byteSize = sqlite3_column_int64(s, 16);
    if (sqlite3_column_type(s, 17) != SQLITE_NULL) {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 17));
        clip.htmlData = Blob(data, data + sqlite3_column_bytes(s, 17));
    }
    return clip;
}

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// --- Inserting clips: one write transaction per clip, as capture does ---

void insertOurs(benchmark::State& state, Corpus* corpus) {
    for (auto _ : state) {
        state.PauseTiming();
        const Clip clip = makeClip(corpus->source(), corpus->nextClipNumber());
        state.ResumeTiming();
        auto stored = corpus->database().writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
        benchmark::DoNotOptimize(stored);
    }
}

void insertBare(benchmark::State& state, Corpus* corpus) {
    sqlite3* db = corpus->bare();
    BareStatement begin(db, "BEGIN IMMEDIATE");
    BareStatement commit(db, "COMMIT");
    BareStatement insert(db, "INSERT INTO clips (" + ClipRecord::columnList() + ") VALUES (" +
                                 ClipRecord::placeholders() + ")");
    for (auto _ : state) {
        state.PauseTiming();
        const Clip clip = makeClip(corpus->source(), corpus->nextClipNumber());
        state.ResumeTiming();
        check(sqlite3_step(begin.get()), db);
        sqlite3_reset(begin.get());
        sqlite3_stmt* s = insert.get();
        sqlite3_bind_null(s, 1);
        const std::string created = formatDate(clip.createdAt);
        const std::string used = formatDate(clip.lastUsedAt);
        sqlite3_bind_text(s, 2, created.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, used.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, rawValue(clip.kind).data(),
                          static_cast<int>(rawValue(clip.kind).size()), SQLITE_TRANSIENT);
        auto text = [&](int i, const std::optional<std::string>& value) {
            if (value) {
                sqlite3_bind_text(s, i, value->c_str(), static_cast<int>(value->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(s, i);
            }
        };
        text(5, clip.sourceBundleID);
        text(6, clip.sourceAppName);
        text(7, clip.text);
        sqlite3_bind_null(s, 8);
        text(9, clip.url);
        text(10, clip.imagePath);
        text(11, clip.thumbPath);
        text(12, clip.ocrText);
        text(13, clip.contentHash);
        sqlite3_bind_int64(s, 14, clip.pinned ? 1 : 0);
        sqlite3_bind_null(s, 15);
        sqlite3_bind_int64(s, 16, clip.dupCount);
        sqlite3_bind_int64(s, 17, clip.byteSize);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
        const auto id = sqlite3_last_insert_rowid(db);
        check(sqlite3_step(commit.get()), db);
        sqlite3_reset(commit.get());
        benchmark::DoNotOptimize(id);
    }
}

// --- The listing query (no keyword terms) ---

void listingOurs(benchmark::State& state, Corpus* corpus, ClipSort sort) {
    const std::int64_t limit = state.range(0);
    for (auto _ : state) {
        auto clips = corpus->database().writer().read([&](Connection& db) {
            return AppDatabase::plainListing(db, ClipFilter{}, sort, limit);
        });
        benchmark::DoNotOptimize(clips);
    }
}

// The listing as one statement that reads whole rows in the sort order.
void listingBare(benchmark::State& state, Corpus* corpus, ClipSort sort) {
    const std::int64_t limit = state.range(0);
    BareStatement statement(corpus->bare(), "SELECT * FROM clips \nORDER BY " +
                                                std::string(orderClause(sort)) + "\nLIMIT ?");
    sqlite3_stmt* s = statement.get();
    for (auto _ : state) {
        std::vector<Clip> clips;
        sqlite3_bind_int64(s, 1, limit);
        while (sqlite3_step(s) == SQLITE_ROW) {
            clips.push_back(bareClip(s));
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(clips);
    }
}

// --- The keyword query ---

struct Scored {
    Clip clip;
    double rank;
};

void keywordOurs(benchmark::State& state, Corpus* corpus, std::string words) {
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = corpus->database().writer().read([&](Connection& db) {
            std::vector<Scored> scored;
            const auto expression = AppDatabase::ftsQuery(words, true);
            if (!expression) {
                return scored;
            }
            Statement statement = db.prepare(kKeywordSQL);
            statement.bind(*expression, kKeywordLimit);
            std::optional<ClipRecord> record;
            int rankColumn = -1;
            while (statement.step()) {
                const Row row = statement.row();
                if (!record) {
                    record.emplace(row);
                    rankColumn = row.indexOf("rank");
                }
                scored.push_back({record->decode(row), row.get<double>(rankColumn)});
            }
            return scored;
        });
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(found);
}

void keywordBare(benchmark::State& state, Corpus* corpus, std::string words) {
    const std::string expression = *AppDatabase::ftsQuery(words, true);
    BareStatement statement(corpus->bare(), kKeywordSQL);
    sqlite3_stmt* s = statement.get();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<Scored> rows;
        sqlite3_bind_text(s, 1, expression.c_str(), static_cast<int>(expression.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, kKeywordLimit);
        while (sqlite3_step(s) == SQLITE_ROW) {
            rows.push_back({bareClip(s),
                            sqlite3_column_double(s, static_cast<int>(Clip::columnNames.size()))});
        }
        sqlite3_reset(s);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(found);
}

}  // namespace
}  // namespace quillark

int main(int argc, char** argv) {
    using namespace quillark;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Corpus corpus;
    const std::string common = corpus.source().mostCommonWord();
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"rare", kRareWord},
        {"common", common},
        {"prefix1", common.substr(0, 1)},
        {"prefix2", common.substr(0, 2)},
    };
    for (const auto& [name, words] : queries) {
        benchmark::RegisterBenchmark(("Keyword/" + name + "/ours").c_str(), keywordOurs, &corpus,
                                     words)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Keyword/" + name + "/bare").c_str(), keywordBare, &corpus,
                                     words)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const ClipSort sort : {ClipSort::lastUsed, ClipSort::created, ClipSort::timesCopied}) {
        for (const char* side : {"ours", "bare"}) {
            const std::string name = "Listing/" + std::string(rawValue(sort)) + "/" + side;
            auto* bench = benchmark::RegisterBenchmark(
                name.c_str(), side[0] == 'o' ? listingOurs : listingBare, &corpus, sort);
            bench->Arg(15)->Arg(1000)->Unit(benchmark::kMicrosecond);
        }
    }
    // Inserts last: they add rows that the queries above would otherwise see.
    benchmark::RegisterBenchmark("Insert/ours", insertOurs, &corpus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Insert/bare", insertBare, &corpus)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
