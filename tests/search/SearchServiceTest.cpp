/*
 * Tests clip search: the static SearchService::search merging keyword and vector candidates,
 * vectorHits under filters checked against a search over exactly the allowed ids, the length rule
 * of embeddableQuery, and results streams that rerun when clips change. The fixture fills a
 * temporary database with five clips and gives the vector index rows that only make clips 2 and 1
 * strong matches for axisVector(). FakeEmbedder records every request and can hold its
 * completions, and CountingClock turns each search run into one clock read. Streams post their
 * work to a ManualExecutor that the tests drain with runUntil and runAll, so nothing is delivered
 * until the test lets it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "SearchTestSupport.h"
#include "fakes/FakeClock.h"
#include "platform/SerialExecutor.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/SearchService.h"
#include "search/SearchWorkers.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::ClipSeed;
using test::vectorWithSimilarity;

// A fixed instant used for both the inserts and the searches, so an age such as 1h always becomes
// the same last-use time and the recency order never depends on the real clock.
const Date kNow = Date{} + 1'800'000'000s;

// The embedding service as the search sees it: vectors chosen by the test,
// every request recorded. With `hold`, completions wait for release().
class FakeEmbedder final : public QueryEmbedder {
  public:
    // Records the query under the lock, then either parks the completion or calls it. The lock is
    // released before done() runs, so a completion that calls back into this non-recursive mutex,
    // for example through asked(), does not deadlock.
    void queryVector(std::string query, Completion done) override {
        std::unique_lock lock(mutex_);
        asked_.push_back(query);
        if (hold) {
            // The closure captures this, so the embedder must outlive release(). vectorFor runs
            // when the closure runs, so a change to `vector` made before release() is what the
            // held request receives.
            held_.push_back([this, query, done] { done(vectorFor(query)); });
            return;
        }
        lock.unlock();
        done(vectorFor(query));
    }

    // Keeps the predicate and then goes through queryVector, so asked() lists requests from both
    // entry points while stillWanted() covers only those made through this one.
    void queryVectorIfWanted(std::string query, Wanted wanted, Completion done) override {
        {
            std::lock_guard lock(mutex_);
            wanted_.push_back(wanted);
        }
        queryVector(std::move(query), std::move(done));
    }

    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    // Whether each request asked for so far is still wanted.
    std::vector<bool> stillWanted() const {
        std::lock_guard lock(mutex_);
        std::vector<bool> out;
        for (const auto& wanted : wanted_)
            out.push_back(wanted());
        return out;
    }

    // The held completions are swapped out under the lock and run after it is released. A
    // completion that asks again while `hold` is still set is parked for the next release()
    // instead of deadlocking.
    void release() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& run : held)
            run();
    }

    // The default, axisVector(), is the vector against which the fixture rows have similarities
    // 0.9, 0.8 and 0.1.
    std::optional<std::vector<float>> vector = test::axisVector();
    // Set by the test before any request is made; while true, each completion waits in held_.
    bool hold = false;

  private:
    // The query is ignored: every request gets the same answer.
    std::optional<std::vector<float>> vectorFor(const std::string&) const { return vector; }

    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
    std::vector<Wanted> wanted_;
    std::vector<std::function<void()>> held_;
};

// Counts the runs of a search: each one asks the time once.
class CountingClock final : public Clock {
  public:
    // The counter is mutable and atomic because now() is const and may be called from the threads
    // that run searches.
    WallTime now() const override {
        ++reads;
        return kNow;
    }
    Duration continuousNow() const override { return {}; }
    bool sleepFor(Duration, std::stop_token) override { return true; }
    mutable std::atomic<int> reads{0};
};

// Dereferences each id, so it relies on every clip that search returns carrying one.
std::vector<std::int64_t> idsOf(const std::vector<Clip>& clips) {
    std::vector<std::int64_t> ids;
    for (const auto& clip : clips)
        ids.push_back(*clip.id);
    return ids;
}

class SearchServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 0..4 are the cast of most cases; the vectors make 2 and 1 the only
        // rows above the threshold (mean 0.4, spread 0.5).
        ids = test::insertClips(database, kNow,
                                {{"apple pie recipe", ClipKind::text, 1h},
                                 {"apple juice fresh", ClipKind::text, 48h},
                                 {"banana bread", ClipKind::text, 90min},
                                 {"grape soda", ClipKind::text, 72h, true},
                                 {"cherry tart", ClipKind::rtf, 2h}});
        // ids[2] and ids[1] get 0.9 and 0.8; the pinned ids[3], the rtf ids[4] and ids[0] all get
        // 0.1, so those three can appear only through a keyword hit or the pinned bonus.
        index->lock().upsert({{ids[2], vectorWithSimilarity(0.9f)},
                              {ids[1], vectorWithSimilarity(0.8f)},
                              {ids[0], vectorWithSimilarity(0.1f)},
                              {ids[3], vectorWithSimilarity(0.1f)},
                              {ids[4], vectorWithSimilarity(0.1f)}});
    }

    // Runs one search inside a read on the writer connection. When withVector is false, both the
    // vector and the index are left out, which is how the keyword-only cases are built.
    std::vector<std::int64_t> run(std::string_view query, const ClipFilter& filter = {},
                                  bool withVector = true, std::int64_t limit = 200,
                                  ClipSort sort = ClipSort::lastUsed) {
        const std::optional<std::vector<float>> vector =
            withVector ? std::optional(test::axisVector()) : std::nullopt;
        return idsOf(database.writer().read([&](Connection& db) {
            return SearchService::search(db, query, filter, sort, limit, kNow, vector,
                                         withVector ? index.get() : nullptr, &database.writer(),
                                         workers.get());
        }));
    }

    // Reads the `embedder` member at call time, so a test that assigns a new embedder before
    // calling service() gets a stream that uses the new one.
    SearchService service(bool semantic = true) {
        std::optional<SearchService::Semantic> pair;
        if (semantic)
            pair = SearchService::Semantic{embedder, index};
        return SearchService(database, clock, pair, workers);
    }

    void pin(std::int64_t id) {
        database.writer().write([&](Connection& db) { AppDatabase::setPinned(db, {id}, true); });
    }

    // Declared first and so destroyed last: the temporary folder outlives the database opened
    // inside it.
    test::TempDir folder;
    AppDatabase database{folder.path()};
    std::shared_ptr<VectorIndex> index =
        std::make_shared<VectorIndex>(std::make_shared<CblasVectorMath>());
    std::shared_ptr<FakeEmbedder> embedder = std::make_shared<FakeEmbedder>();
    std::shared_ptr<SearchWorkers> workers = std::make_shared<SearchWorkers>();
    // One clock is shared by every service the fixture builds, so its read count adds up over the
    // whole test.
    CountingClock clock;
    // Jobs posted here run only when the test drains the executor.
    test::ManualExecutor executor;
    std::vector<std::int64_t> ids;
};

TEST_F(SearchServiceTest, MergesKeywordAndVectorCandidatesByScore) {
    struct Case {
        std::string name;
        std::string query;
        ClipFilter filter;
        bool withVector;
        std::vector<int> expected;  // positions in `ids`, best first
    };
    ClipFilter textOnly;
    // Leaves out ids[4], the only rtf clip, so "cherry" keeps just the vector rows that are text.
    textOnly.kinds = {ClipKind::text};
    ClipFilter pinnedOnly;
    // Only ids[3] is pinned, and its 0.1 row is below the threshold, so "cherry" finds nothing.
    pinnedOnly.pinnedOnly = true;
    ClipFilter recent;
    // Allows ids[0] (1h), ids[2] (90min) and ids[4] (2h). For "apple zucchini" that gives 2
    // through the vector and 0 through "apple"; 1 is out even though both its word and its vector
    // match.
    recent.since = kNow - 3h;
    const std::vector<Case> cases = {
        {"keyword only: every word required", "apple juice", {}, false, {1}},
        {"keyword only: prefixes, recency breaks the tie", "app", {}, false, {0, 1}},
        {"keyword only: no hit gives nothing, not the listing", "zucchini", {}, false, {}},
        {"both: any word, the vector lifts 1 above the fresher 0",
         "apple juice",
         {},
         true,
         {1, 2, 0}},
        {"semantic only: hits with no keyword", "zucchini", {}, true, {2, 1}},
        {"filter: the rtf keyword hit and no vector rows outside it",
         "cherry",
         textOnly,
         true,
         {2, 1}},
        {"filter: nothing allowed above the threshold", "cherry", pinnedOnly, true, {}},
        {"filter: dates apply to the last use", "apple zucchini", recent, true, {2, 0}},
        {"keyword only: no clip holds both words", "grape cherry", {}, false, {}},
        {"pinned: the bonus with any word", "grape cherry", {}, true, {2, 1, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> expected;
        for (int position : c.expected)
            expected.push_back(ids[position]);
        // The case name is printed on failure, since the table shares one expectation.
        EXPECT_EQ(run(c.query, c.filter, c.withVector), expected) << c.name;
    }
}

TEST_F(SearchServiceTest, WithoutKeywordTermsTheListingFollowsTheSort) {
    // None of these queries holds a word character. The result is the plain listing: pinned ids[3]
    // first, then by last use 0 (1h), 2 (90min), 4 (2h), 1 (48h).
    for (const char* query : {"", "   ", "?!", "\"\"", " - "}) {
        // Pinned first, then newest use; no vector search even with a vector.
        EXPECT_EQ(run(query), (std::vector<std::int64_t>{ids[3], ids[0], ids[2], ids[4], ids[1]}))
            << query;
    }
    // A limit of 2 keeps the pinned clip and the most recently used one.
    EXPECT_EQ(run("", {}, true, 2), (std::vector<std::int64_t>{ids[3], ids[0]}));
    // A zero limit gives an empty list rather than the whole listing.
    EXPECT_TRUE(run("", {}, true, 0).empty());
    EXPECT_TRUE(run("", {}, true, -1).empty());  // never SQLite's "no limit"
}

TEST_F(SearchServiceTest, EqualClipsDifferOnlyByThePinnedBonusAndLimitsCut) {
    // Both clips have the same text, kind and age, so the keyword score and recency tie and only
    // the pin can order them.
    const auto twins = test::insertClips(
        database, kNow,
        {{"kiwi smoothie", ClipKind::text, 5h}, {"kiwi smoothie", ClipKind::text, 5h}});
    pin(twins[1]);
    EXPECT_EQ(run("kiwi", {}, false), (std::vector<std::int64_t>{twins[1], twins[0]}));
    // The limit is applied after the pin has put twins[1] first.
    EXPECT_EQ(run("kiwi", {}, false, 1), (std::vector<std::int64_t>{twins[1]}));
    EXPECT_TRUE(run("kiwi", {}, false, 0).empty());
}

TEST_F(SearchServiceTest, HitsOfDeletedClipsAreSimplyMissing) {
    // The index still holds the row of a clip deleted since it was loaded,
    // and the best of all; it is dropped, the others keep their places.
    index->lock().upsert({{987654, vectorWithSimilarity(0.95f)}});
    // ids[1] loses its clip, but its index row stays, like row 987654, which never had a clip.
    database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {ids[1]}); });
    // "zucchini" has no keyword hit, so only the vector rows count: 987654 and ids[1] have no
    // clip, which leaves ids[2].
    EXPECT_EQ(run("zucchini"), (std::vector<std::int64_t>{ids[2]}));
    // "apple" has keyword hits on ids[0] and the deleted ids[1]; ids[2] comes from the vector and
    // still ranks above ids[0].
    EXPECT_EQ(run("apple"), (std::vector<std::int64_t>{ids[2], ids[0]}));
}

TEST_F(SearchServiceTest, QueryVectorOrItsWidthMissingMeansKeywordsOnly) {
    // 511 floats against an index of kWidth (512), so the vector cannot be compared with the rows.
    const std::optional<std::vector<float>> shortVector = std::vector<float>(511, 0.04f);
    const auto clips = database.writer().read([&](Connection& db) {
        // Calls search with no writer or workers, using its default arguments for them.
        return SearchService::search(db, "apple zucchini", {}, ClipSort::lastUsed, 200, kNow,
                                     shortVector, index.get());
    });
    // Any word (a vector takes part), but no vector hits and no similarities.
    EXPECT_EQ(idsOf(clips), (std::vector<std::int64_t>{ids[0], ids[1]}));
}

TEST(SearchServiceFilterTest, FilteredVectorHitsAreThoseOfTheWholeAllowedSet) {
    // Enough rows that more than 2000 pass the threshold, and filters from
    // broad to narrow, so every way of finding the allowed hits is taken.
    test::TempDir folder;
    AppDatabase database{folder.path()};
    std::vector<test::ClipSeed> seeds;
    // 8000 clips aged i minutes. Every 50th is a url, other multiples of 8 are files, i % 20 == 1
    // gives rtf, every 97th is pinned, and the rest are text. No color or image clips exist, so
    // those filters allow nothing.
    for (int i = 0; i < 8000; ++i) {
        const ClipKind kind = i % 50 == 0   ? ClipKind::url
                              : i % 8 == 0  ? ClipKind::file
                              : i % 20 == 1 ? ClipKind::rtf
                                            : ClipKind::text;
        seeds.push_back(
            {"clip number " + std::to_string(i), kind, std::chrono::minutes(i), i % 97 == 0});
    }
    const auto ids = test::insertClips(database, kNow, seeds);
    VectorIndex index(std::make_shared<CblasVectorMath>());
    std::uint64_t state = 12345;
    // A linear congruential step from the fixed seed 12345, so every run draws the same vectors.
    // state >> 40 keeps the top 24 bits, and dividing by 2^24 then subtracting 0.5 puts each
    // component in [-0.5, 0.5).
    auto randomVector = [&] {
        std::vector<float> v(test::kWidth);
        for (auto& x : v) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            x = float(state >> 40) / float(1 << 24) - 0.5f;
        }
        return v;
    };
    const auto query = randomVector();
    std::vector<VectorIndex::Entry> entries;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto v = randomVector();
        // The newer clips lean towards the query: a broad filter that allows
        // only the older ones finds too few among the best rows of the index.
        if (i < 5000) {
            for (int d = 0; d < test::kWidth; ++d)
                v[d] += 0.1f * query[d];
        }
        entries.emplace_back(ids[i], v);
    }
    // Fifty rows whose ids have no clip. The filtered search must drop them, just as the reference
    // does, since they are never in its allowed set.
    for (int gone = 0; gone < 50; ++gone)
        entries.emplace_back(100000 + gone, randomVector());
    index.lock().upsert(entries);

    std::vector<std::pair<std::string, ClipFilter>> filters;
    for (ClipKind kind : {ClipKind::text, ClipKind::file, ClipKind::rtf, ClipKind::url,
                          ClipKind::color, ClipKind::image}) {
        ClipFilter filter;
        filter.kinds = {kind};
        filters.emplace_back(std::string(rawValue(kind)), filter);
    }
    ClipFilter pinned;
    pinned.pinnedOnly = true;
    filters.emplace_back("pinned", pinned);
    ClipFilter recent;
    // Allows the 300 or so newest clips.
    recent.since = kNow - std::chrono::minutes(300);
    filters.emplace_back("recent", recent);
    ClipFilter old;
    // Allows only clips older than 5000 minutes, the ones whose vectors got no lean towards the
    // query.
    old.before = kNow - std::chrono::minutes(5000);
    filters.emplace_back("old", old);

    for (const auto& [name, filter] : filters) {
        const SqlConditions conditions = filter.sqlConditions();
        // The expected result is a search restricted to exactly the ids that the filter's own SQL
        // conditions select, with these same arguments.
        const auto reference = database.writer().read([&](Connection& db) {
            Statement statement = db.prepare("SELECT id FROM clips " + conditions.whereClause());
            statement.reset();
            bindArguments(statement, conditions.arguments);
            std::vector<std::int64_t> allowed;
            while (statement.step())
                allowed.push_back(statement.row().get<std::int64_t>(0));
            const IdSet set(std::move(allowed));
            return index.lock().search(query, &set, 200, 0.5f);
        });
        const auto found = database.writer().read(
            [&](Connection& db) { return SearchService::vectorHits(db, filter, index, query); });
        // The hits and the mean and deviation are all compared exactly, so vectorHits must compute
        // its statistics over the allowed set alone, whichever path it takes.
        EXPECT_EQ(found.hits, reference.hits) << name;
        EXPECT_EQ(found.mean, reference.mean) << name;
        EXPECT_EQ(found.deviation, reference.deviation) << name;
        // The "old" filter must still find hits even though the best rows of the whole index
        // belong to newer clips.
        if (name == "old") {
            EXPECT_FALSE(found.hits.empty());
        }
        // These two filters allow enough clips to fill the limit of 200.
        if (name == "text" || name == "file") {
            EXPECT_EQ(found.hits.size(), 200u) << name;
        }
    }
}

TEST(SearchServiceQueryTest, OnlyQueriesOfThreeOrMoreCharactersAreEmbedded) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"  ab \n\t", std::nullopt},
        {"abc", "abc"},
        {" \u3000 abc\u2028", "abc"},
        {"a b", "a b"},
        {"e\u0301e\u0301", std::nullopt},         // two characters, four scalars
        {"\U0001F44D\U0001F3FDx", std::nullopt},  // a thumb with its skin tone, then x
        {"\U0001F44D\U0001F3FDxy", "\U0001F44D\U0001F3FDxy"},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(SearchService::embeddableQuery(query), expected) << query;
    }
}

TEST_F(SearchServiceTest, AStreamAsksForItsVectorOnceAndOnlyWhenItMayBeUsed) {
    struct Case {
        std::string query;
        bool semantic;
        std::vector<std::string> asked;
    };
    // "  apple  " is asked for trimmed. "ap" is too short, the non-semantic service has no
    // embedder, and "" has no terms.
    const std::vector<Case> cases = {
        {"  apple  ", true, {"apple"}},
        {"ap", true, {}},
        {"apple", false, {}},
        {"", true, {}},
    };
    for (const auto& c : cases) {
        // A new embedder for each case, so asked() holds only this case's requests.
        auto fresh = std::make_shared<FakeEmbedder>();
        embedder = fresh;
        std::vector<std::vector<std::int64_t>> seen;
        auto stream = service(c.semantic)
                          .results(executor, c.query, {}, ClipSort::lastUsed, 200,
                                   [&](std::vector<Clip> clips) { seen.push_back(idsOf(clips)); });
        ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 1; })) << c.query;
        // The insert makes the stream run again. Checking asked() after the second delivery shows
        // that the rerun did not ask for another vector.
        test::insertClips(database, kNow, {{"apple strudel " + c.query}});
        ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 2; })) << c.query;
        EXPECT_EQ(fresh->asked(), c.asked) << c.query;
    }
}

TEST_F(SearchServiceTest, AStreamWithAVectorUsesItForEveryRun) {
    std::vector<std::vector<std::int64_t>> seen;
    auto stream = service().results(executor, "zucchini", {}, ClipSort::lastUsed, 200,
                                    [&](std::vector<Clip> clips) { seen.push_back(idsOf(clips)); });
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{ids[2], ids[1]}));
    // The new clip matches by keyword and comes after the two vector hits; the rerun uses the
    // vector already fetched.
    const auto added = test::insertClips(database, kNow, {{"zucchini fritters"}});
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{ids[2], ids[1], added[0]}));
    EXPECT_EQ(embedder->asked().size(), 1u);
}

TEST_F(SearchServiceTest, AStreamRedeliversAfterInsertPinAndDeleteAndStopsOnCancel) {
    std::vector<std::vector<std::int64_t>> seen;
    // Non-semantic listing with a limit of 15, so every clip in this test fits.
    auto stream =
        service(false).results(executor, "", {}, ClipSort::lastUsed, 15,
                               [&](std::vector<Clip> clips) { seen.push_back(idsOf(clips)); });
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{ids[3], ids[0], ids[2], ids[4], ids[1]}));

    const auto added = test::insertClips(database, kNow, {{"fresh copy"}});
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 2; }));
    // The pinned clip keeps the top place, and the new clip, used at kNow, comes next.
    EXPECT_EQ(seen.back().front(), ids[3]);
    EXPECT_EQ(seen.back()[1], added[0]);

    pin(ids[1]);
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 3; }));
    // Both ids[1] and ids[3] are now pinned, and the one used more recently (48h against 72h)
    // comes first.
    EXPECT_EQ(seen.back(),
              (std::vector<std::int64_t>{ids[1], ids[3], added[0], ids[0], ids[2], ids[4]}));

    database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {ids[3]}); });
    ASSERT_TRUE(test::runUntil(executor, [&] { return seen.size() == 4; }));
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{ids[1], added[0], ids[0], ids[2], ids[4]}));

    stream.cancel();
    // Clock reads so far, one per run; any later read has to come from the second stream.
    const int runs = clock.reads;
    test::insertClips(database, kNow, {{"after the end"}});
    // A second stream's first list shows the insert; by then the first one
    // would have run and delivered too, had it not been stopped.
    std::vector<std::vector<std::int64_t>> other;
    auto second =
        service(false).results(executor, "", {}, ClipSort::lastUsed, 15,
                               [&](std::vector<Clip> clips) { other.push_back(idsOf(clips)); });
    ASSERT_TRUE(test::runUntil(executor, [&] { return other.size() == 1; }));
    // Drains anything still queued, including work the cancelled stream might have posted, before
    // counting.
    executor.runAll();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(clock.reads, runs + 1);  // only the second stream's run
}

TEST_F(SearchServiceTest, AStreamCancelledBeforeItsVectorArrivesNeverRuns) {
    embedder->hold = true;
    int delivered = 0;
    {
        // The stream lives only in this block; leaving the block ends it while its vector request
        // is still held.
        auto stream = service().results(executor, "apple", {}, ClipSort::lastUsed, 200,
                                        [&](std::vector<Clip>) { ++delivered; });
        EXPECT_EQ(embedder->asked().size(), 1u);
        EXPECT_EQ(embedder->stillWanted(), std::vector<bool>{true});
    }
    // The embedder may skip the vector of a stream that has ended.
    EXPECT_EQ(embedder->stillWanted(), std::vector<bool>{false});
    // The completion arrives after the stream has ended. No delivery and no clock read show that
    // no run started.
    embedder->release();
    executor.runAll();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(clock.reads, 0);
}

TEST_F(SearchServiceTest, StreamsDroppedWhileTheClipsChangeNeverDeliverAfterwards) {
    // The embedder answers from its own thread, as the embedding service does.
    class ThreadedEmbedder final : public QueryEmbedder {
      public:
        void queryVector(std::string, Completion done) override {
            // The completion is posted to the SerialExecutor's own thread, so it can race with the
            // stream being cancelled on the test thread.
            executor.post([done] { done(test::axisVector()); });
        }
        SerialExecutor executor;
    };
    auto threaded = std::make_shared<ThreadedEmbedder>();
    const SearchService search(database, clock, SearchService::Semantic{threaded, index});
    std::atomic<bool> writing{true};
    // Keeps inserting clips for the whole loop, so reruns are always being triggered while streams
    // are cancelled.
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            test::insertClips(database, kNow, {{"apple churn " + std::to_string(i)}});
        }
    });
    int lateDeliveries = 0;
    int delivered = 0;
    for (int round = 0; round < 40; ++round) {
        // Captured by value in the callback and cleared right after cancel(). Any delivery seen
        // after that counts as late.
        auto alive = std::make_shared<bool>(true);
        // Odd rounds use "apple", which is embedded; even rounds use "", which lists without a
        // vector.
        auto stream = search.results(executor, round % 2 ? "apple" : "", {}, ClipSort::lastUsed, 15,
                                     [&, alive](std::vector<Clip>) {
                                         ++delivered;
                                         if (!*alive)
                                             ++lateDeliveries;
                                     });
        // Every third round waits up to 2s for a first delivery, so some streams are cancelled
        // after they have started rather than before; a timeout is ignored.
        if (round % 3 == 0) {
            test::runUntil(
                executor, [&] { return delivered > 0; }, 2s);
        }
        executor.runAll();
        stream.cancel();
        *alive = false;
        // Runs whatever the stream posted before cancel(); none of it may reach the callback.
        executor.runAll();
    }
    writing = false;
    writer.join();
    executor.runAll();
    EXPECT_EQ(lateDeliveries, 0);
    // Guards against the test passing because nothing was ever delivered.
    EXPECT_GT(delivered, 0);
}

TEST_F(SearchServiceTest, ADatabaseErrorEndsTheStream) {
    // The triggers go first, so the later insert into clips still succeeds; only the keyword
    // search, which reads clips_fts, fails.
    database.writer().write([](Connection& db) {
        db.executeScript(
            "DROP TRIGGER clips_fts_ai; DROP TRIGGER clips_fts_ad; DROP TRIGGER clips_fts_au; "
            "DROP TABLE clips_fts;");
    });
    int values = 0;
    std::vector<std::string> errors;
    auto stream = service(false).results(
        executor, "apple", {}, ClipSort::lastUsed, 200, [&](std::vector<Clip>) { ++values; },
        [&](std::exception_ptr e) {
            // Rethrowing the exception_ptr is the way to reach its message.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& caught) {
                errors.push_back(caught.what());
            }
        });
    ASSERT_TRUE(test::runUntil(executor, [&] { return !errors.empty(); }));
    EXPECT_NE(errors[0].find("clips_fts"), std::string::npos) << errors[0];
    // A stream still alive would run again after this insert.
    test::insertClips(database, kNow, {{"apple again"}});
    // A listing started after the insert delivers once the ended stream would have run again.
    bool listed = false;
    // An empty query uses no keyword table, so this listing succeeds. Its delivery marks the point
    // by which the failed stream would have run.
    auto listing = service(false).results(executor, "", {}, ClipSort::lastUsed, 15,
                                          [&](std::vector<Clip>) { listed = true; });
    ASSERT_TRUE(test::runUntil(executor, [&] { return listed; }));
    executor.runAll();
    EXPECT_EQ(values, 0);
    // The error is reported exactly once, and no list is ever delivered.
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace quillark
