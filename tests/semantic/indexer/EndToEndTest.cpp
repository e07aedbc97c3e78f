// The whole semantic road on real parts: a real database, the real embedding
// service over a generated text model, the real index helper process (this
// build's executable) over a generated vision projector, the indexer, the OCR
// backfill, the vector index and the search streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "capture/OcrBackfill.h"
#include "fakes/FakePowerMonitor.h"
#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "platform/TextImage.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "platform/linux/system/SystemClock.h"
#include "search/SearchService.h"
#include "search/SearchTestSupport.h"
#include "semantic/EmbeddingService.h"
#include "semantic/IndexHelper.h"
#include "semantic/Indexer.h"
#include "semantic/QueryText.h"
#include "semantic/indexer/IndexerSupport.h"
#include "store/ImageStore.h"

namespace quillark {
namespace {

using test::ClipSeed;
using ::testing::Contains;

std::vector<std::int64_t> idsOf(const std::vector<Clip>& clips) {
    std::vector<std::int64_t> ids;
    for (const Clip& clip : clips) {
        ids.push_back(*clip.id);
    }
    return ids;
}

class EndToEndTest : public ::testing::Test {
  protected:
    EndToEndTest()
        : database_(dir_.path()),
          images_(dir_.path(), nullptr),
          index_(std::make_shared<VectorIndex>(std::make_shared<CblasVectorMath>())),
          launcher_(QUILLARK_EXECUTABLE) {
        textModel_ = dir_.path() / "text.gguf";
        visionEncoder_ = dir_.path() / "vision.gguf";
        genmodel::writeTextModel(textModel_.string(), {});
        genmodel::writeProjector(visionEncoder_.string(), {});
        std::filesystem::create_directories(dir_.path() / "Images");
    }

    std::vector<Clip> searchOnce(const SearchService& search, const std::string& query) {
        test::ManualExecutor executor;
        std::optional<std::vector<Clip>> seen;
        auto stream = search.results(executor, query, {}, ClipSort::lastUsed, 200,
                                     [&](std::vector<Clip> clips) { seen = std::move(clips); });
        EXPECT_TRUE(test::runUntil(executor, [&] { return seen.has_value(); }));
        return seen.value_or(std::vector<Clip>{});
    }

    test::TempDir dir_;
    AppDatabase database_;
    ImageStore images_;
    std::shared_ptr<VectorIndex> index_;
    test::MemoryLog log_;
    SystemClock clock_;
    test::FakePowerMonitor power_;
    PosixChildProcessLauncher launcher_;
    std::filesystem::path textModel_;
    std::filesystem::path visionEncoder_;
};

TEST_F(EndToEndTest, PendingClipsBecomeSearchableByMeaningAndByTheirPicturesText) {
    test::writeTextPng((dir_.path() / "Images" / "agenda.png").string(),
                       {"Budget review on Thursday", "Bring the printed slides"});
    test::writeTextPng((dir_.path() / "Images" / "receipt.png").string(),
                       {"Coffee and croissant", "Total 7.40"}, 800, 200);
    const Date now = clock_.now();
    const auto ids = test::insertClips(
        database_, now,
        {{"The quick brown fox jumps over the lazy dog"},
         {"Remember to water the plants"},
         {"", ClipKind::url, std::chrono::seconds(5), false, std::nullopt, "https://example.com/a"},
         [] {
             ClipSeed seed{"", ClipKind::image, std::chrono::seconds(10)};
             seed.imagePath = "Images/agenda.png";
             return seed;
         }(),
         [] {
             ClipSeed seed{"", ClipKind::image, std::chrono::seconds(20)};
             seed.imagePath = "Images/receipt.png";
             return seed;
         }()});

    auto shared = std::make_shared<EmbeddingService>(
        [this] { return EmbeddingService::makeProvider(textModel_, log_); }, clock_, log_);
    EmbeddingService& service = *shared;
    auto helper =
        std::make_shared<IndexHelper>(textModel_.string(), visionEncoder_.string(), launcher_,
                                      clock_, Logger(log_, LogCategory::indexing));
    service.setImages(helper);
    Indexer indexer(database_, service, *index_, images_, power_, clock_,
                    Logger(log_, LogCategory::indexing));
    indexer.run();

    // Every clip has a 512-wide vector, in the database and in the index.
    const auto dims = test::storedDims(database_);
    ASSERT_EQ(dims.size(), ids.size());
    for (std::int64_t id : ids) {
        EXPECT_EQ(dims.at(id), 512) << "clip " << id;
        EXPECT_EQ(index_->lock().storage().rows.count(id), 1u) << "clip " << id;
    }
    for (const auto& entry : log_.entries()) {
        EXPECT_NE(entry.level, LogLevel::error) << entry.fullMessage;
    }

    // The pictures' text is recognised through the same helper.
    OcrBackfill::runOCRBackfill(database_, images_, *helper, Logger(log_, LogCategory::indexing));
    const auto ocr = database_.writer().read([&](Connection& db) {
        return db.fetchAll("SELECT ocr_text FROM clips WHERE image_path IS NOT NULL ORDER BY id",
                           [](const Row& row) { return row.get<std::string>(0); });
    });
    EXPECT_EQ(ocr, (std::vector<std::string>{"Budget review on Thursday\nBring the printed slides",
                                             "Coffee and croissant\nTotal 7.40"}));

    // A query that matches no word of any clip still finds clips: the ones the
    // vector index ranks above its threshold.
    ASSERT_TRUE(service.ensureLoaded());
    SearchService semantic(database_, clock_, SearchService::Semantic{shared, index_});
    const std::string query = "zebra xylophone quantum";
    const auto queryVector = service.queryVector(query);
    ASSERT_TRUE(queryVector.has_value());
    const auto hits = index_->lock().search(*queryVector, nullptr, 200, 0.5f).hits;
    ASSERT_FALSE(hits.empty());
    const auto found = idsOf(searchOnce(semantic, query));
    EXPECT_THAT(found, Contains(hits.front().id));
    std::set<std::int64_t> expected;
    for (const auto& hit : hits) {
        expected.insert(hit.id);
    }
    EXPECT_EQ(std::set<std::int64_t>(found.begin(), found.end()), expected);

    // The recognised words are found by the keyword search alone.
    SearchService keywords(database_, clock_);
    EXPECT_EQ(idsOf(searchOnce(keywords, "Thursday")), (std::vector<std::int64_t>{ids[3]}));
    EXPECT_EQ(idsOf(searchOnce(keywords, "croissant")), (std::vector<std::int64_t>{ids[4]}));
}

TEST_F(EndToEndTest, LightTextOnAGradientBannerIsFoundByItsWords) {
    // A dashboard-like screenshot: white type on a sky-blue-to-navy banner
    // above a plain page, the kind of header one global threshold reads as
    // nothing.
    test::Screenshot picture;
    picture.header = test::Screenshot::Header::horizontalGradient;
    picture.headerLines = {"Invoice 4471 total 1,250 EUR"};
    picture.bodyLines = {"Meeting moved to Thursday at 10 am"};
    test::writeScreenshot((dir_.path() / "Images" / "banner.png").string(), picture);
    ClipSeed seed{"", ClipKind::image};
    seed.imagePath = "Images/banner.png";
    const auto ids = test::insertClips(database_, clock_.now(), {seed});

    IndexHelper helper(textModel_.string(), visionEncoder_.string(), launcher_, clock_,
                       Logger(log_, LogCategory::indexing));
    OcrBackfill::runOCRBackfill(database_, images_, helper, Logger(log_, LogCategory::indexing));

    SearchService keywords(database_, clock_);
    for (const char* word : {"Invoice", "4471", "EUR", "Thursday"}) {
        EXPECT_EQ(idsOf(searchOnce(keywords, word)), ids) << word;
    }
}

TEST_F(EndToEndTest, BadHelperRepliesAreNeverStored) {
    // The fake helper answers pictures named "nan", "inf", "oversized", "cut" and
    // "truncated" with a NaN, an infinity, a 5 MiB line, a broken line and a
    // line cut off by its exit.
    std::vector<ClipSeed> seeds;
    for (const char* name : {"nan", "inf", "oversized", "cut", "truncated"}) {
        ClipSeed seed{"", ClipKind::image};
        seed.imagePath = std::string("Images/") + name;
        seeds.push_back(seed);
    }
    const auto ids = test::insertClips(database_, clock_.now(), seeds);
    PosixChildProcessLauncher rogueLauncher(FAKE_INDEX_HELPER);
    auto helper = std::make_shared<IndexHelper>("rogue", "vision", rogueLauncher, clock_,
                                                Logger(log_, LogCategory::indexing));
    EmbeddingService service([this] { return EmbeddingService::makeProvider(textModel_, log_); },
                             clock_, log_);
    service.setImages(helper);
    Indexer(database_, service, *index_, images_, power_, clock_,
            Logger(log_, LogCategory::indexing))
        .run();

    // Each picture is marked as failed (an empty vector), none enters the index.
    const auto dims = test::storedDims(database_);
    ASSERT_EQ(dims.size(), ids.size());
    for (std::int64_t id : ids) {
        EXPECT_EQ(dims.at(id), 0) << "clip " << id;
        EXPECT_TRUE(
            log_.contains(LogLevel::error, "Image " + std::to_string(id) + " can't be embedded: "));
    }
    EXPECT_EQ(index_->lock().count(), 0u);

    // Recognition gets the same answers: the pictures end with empty text, not
    // with whatever the broken lines held.
    OcrBackfill::runOCRBackfill(database_, images_, *helper, Logger(log_, LogCategory::indexing));
    const auto texts = database_.writer().read([&](Connection& db) {
        return db.fetchAll("SELECT ocr_text FROM clips ORDER BY id",
                           [](const Row& row) { return row.get<std::string>(0); });
    });
    EXPECT_EQ(texts, std::vector<std::string>(ids.size(), ""));
}

}  // namespace
}  // namespace quillark
