#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "fakes/FakeClock.h"
#include "fakes/FakePowerMonitor.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "search/SearchTestSupport.h"
#include "semantic/EmbedError.h"
#include "semantic/EmbeddingService.h"
#include "semantic/Indexer.h"
#include "semantic/indexer/IndexerSupport.h"
#include "store/ImageStore.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using test::ClipSeed;
using test::FakeClock;
using test::FakePowerMonitor;
using test::MemoryLog;
using test::storedDims;
using test::TempDir;
using ::testing::HasSubstr;

// A unit vector that tells which document it came from.
EmbeddingVector vectorFor(const std::string& text) {
    EmbeddingVector v(512, 0.0f);
    v[std::hash<std::string>{}(text) % 512] = 1.0f;
    return v;
}

// Shared record of what the fake models were asked.
struct Calls {
    std::mutex mutex;
    std::vector<std::vector<std::string>> texts;
    std::vector<std::string> images;
    std::function<void()> onEmbed;
    std::function<void()> onImage;

    std::vector<std::vector<std::string>> textCalls() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

// A document holding "poison" makes the call that carries it throw.
class RecordingProvider final : public EmbeddingProvider {
  public:
    explicit RecordingProvider(Calls& calls) : calls_(calls) {}
    std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(calls_.mutex);
            calls_.texts.push_back(texts);
            hook = calls_.onEmbed;
        }
        if (hook) {
            hook();
        }
        std::vector<EmbeddingVector> vectors;
        for (const std::string& text : texts) {
            if (text.find("poison") != std::string::npos) {
                throw EmbedError("Batch full (2049)");
            }
            vectors.push_back(vectorFor(text));
        }
        return vectors;
    }

  private:
    Calls& calls_;
};

// Files named "broken..." fail; others get a vector from their name.
class ScriptedImages final : public ImageEmbedding {
  public:
    explicit ScriptedImages(Calls& calls) : calls_(calls) {}
    std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(calls_.mutex);
            hook = calls_.onImage;
        }
        if (hook) {
            hook();
        }
        std::lock_guard lock(calls_.mutex);
        calls_.images.push_back(image.string());
        if (image.filename().string().rfind("broken", 0) == 0) {
            throw EmbedError("Can't read the image");
        }
        return vectorFor(image.filename().string());
    }

  private:
    Calls& calls_;
};

class IndexerTest : public ::testing::Test {
  protected:
    IndexerTest()
        : database_(dir_.path()),
          images_(dir_.path(), nullptr),
          index_(std::make_shared<CblasVectorMath>()),
          service_(
              [this]() -> std::shared_ptr<EmbeddingProvider> {
                  ++loads_;
                  if (!modelPresent_) {
                      throw EmbedError("Can't load the model");
                  }
                  return std::make_shared<RecordingProvider>(calls_);
              },
              clock_, log_),
          indexer_(database_, service_, index_, images_, power_, clock_,
                   Logger(log_, LogCategory::indexing)) {}

    std::vector<std::int64_t> add(const std::vector<ClipSeed>& seeds) {
        return test::insertClips(database_, Date(std::chrono::seconds(1'700'000'000)), seeds);
    }
    void attachImages() { service_.setImages(std::make_shared<ScriptedImages>(calls_)); }
    std::size_t indexed() { return index_.lock().count(); }
    bool inIndex(std::int64_t id) { return index_.lock().storage().rows.count(id) == 1; }

    TempDir dir_;
    AppDatabase database_;
    ImageStore images_;
    VectorIndex index_;
    FakeClock clock_;
    MemoryLog log_;
    FakePowerMonitor power_;
    Calls calls_;
    std::atomic<int> loads_{0};
    std::atomic<bool> modelPresent_{true};
    EmbeddingService service_;
    Indexer indexer_;
};

ClipSeed image(const std::string& name, std::chrono::seconds age = 0s) {
    ClipSeed seed{"", ClipKind::image, age};
    seed.imagePath = "Images/" + name;
    return seed;
}

TEST_F(IndexerTest, NothingPendingTouchesNoModel) {
    add({image("a.png")});  // waits for an image embedder
    indexer_.run();
    EXPECT_EQ(loads_.load(), 0);
    EXPECT_TRUE(storedDims(database_).empty());
}

TEST_F(IndexerTest, TextClipsGoSixteenAtATimeNewestFirst) {
    std::vector<ClipSeed> seeds;
    for (int i = 0; i < 20; ++i) {
        seeds.push_back({"note " + std::to_string(i)});
    }
    const auto ids = add(seeds);
    indexer_.run();

    const auto calls = calls_.textCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 16u);
    EXPECT_EQ(calls[0][0], "title: none | text: note 19");
    EXPECT_EQ(calls[0][15], "title: none | text: note 4");
    EXPECT_EQ(calls[1].size(), 4u);
    EXPECT_EQ(storedDims(database_).size(), 20u);
    EXPECT_EQ(indexed(), 20u);
    // Each clip got the vector of its own document.
    auto locked = index_.lock();
    EXPECT_EQ(locked.dot(ids[7], vectorFor("title: none | text: note 7")), 1.0f);
}

TEST_F(IndexerTest, ImagesWaitForTextAndGoOnePerCycle) {
    attachImages();
    add({image("old.png", 30s),
         image("broken.png", 20s),
         {"first text", ClipKind::text, 10s},
         {"second text"}});
    indexer_.run();

    const auto calls = calls_.textCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 2u);
    std::lock_guard lock(calls_.mutex);
    ASSERT_EQ(calls_.images.size(), 2u);
    EXPECT_EQ(calls_.images[0], (dir_.path() / "Images" / "broken.png").string());
    EXPECT_EQ(calls_.images[1], (dir_.path() / "Images" / "old.png").string());
    const auto dims = storedDims(database_);
    EXPECT_EQ(dims.size(), 4u);
    EXPECT_EQ(indexed(), 3u);  // the broken image's empty vector stays out
    EXPECT_TRUE(log_.contains(LogLevel::error, "Image 2 can't be embedded: Can't read the image"));
    EXPECT_TRUE(log_.contains(LogLevel::debug, "Image 1 embedded in "));
    EXPECT_EQ(dims.at(2), 0);
}

// Quitting ends the helper in the middle of a request: the request fails,
// but the picture is not to blame and is offered again by the next run.
TEST_F(IndexerTest, AnImageCutShortByTheStopWaitsForTheNextRun) {
    attachImages();
    add({image("broken.png")});
    std::stop_source stop;
    calls_.onImage = [&] { stop.request_stop(); };
    indexer_.run(stop.get_token());
    EXPECT_TRUE(storedDims(database_).empty());
    EXPECT_TRUE(log_.entries().empty());

    calls_.onImage = nullptr;
    indexer_.run();
    EXPECT_EQ(storedDims(database_).size(), 1u);
    std::lock_guard lock(calls_.mutex);
    EXPECT_EQ(calls_.images.size(), 2u);
}

TEST_F(IndexerTest, ABatchThatFailsIsEmbeddedOneByOne) {
    const auto ids = add({{"fine one"}, {"poison pill"}, {"fine two"}});
    indexer_.run();
    const auto calls = calls_.textCalls();
    ASSERT_EQ(calls.size(), 4u);  // the batch, then each alone
    EXPECT_EQ(calls[0].size(), 3u);
    const auto dims = storedDims(database_);
    EXPECT_EQ(dims.at(ids[0]), 512);
    EXPECT_EQ(dims.at(ids[1]), 0);
    EXPECT_EQ(dims.at(ids[2]), 512);
    EXPECT_FALSE(inIndex(ids[1]));
    EXPECT_TRUE(log_.contains(LogLevel::error, "Clip " + std::to_string(ids[1]) +
                                                   " can't be embedded: Batch full (2049)"));
    int errors = 0;
    for (const LogEntry& entry : log_.entries()) {
        errors += entry.level == LogLevel::error ? 1 : 0;
    }
    EXPECT_EQ(errors, 1);
    // Saved, even empty: nothing is offered again.
    indexer_.run();
    EXPECT_EQ(calls_.textCalls().size(), 4u);
}

TEST_F(IndexerTest, NoModelOrNoImageEmbedderSavesNothing) {
    modelPresent_ = false;
    add({{"text"}});
    indexer_.run();
    EXPECT_TRUE(storedDims(database_).empty());
    EXPECT_TRUE(log_.contains(LogLevel::error, "Embedding model failed to load"));

    modelPresent_ = true;
    indexer_.run();
    EXPECT_EQ(storedDims(database_).size(), 1u);
}

TEST_F(IndexerTest, DocumentText) {
    Clip clip;
    clip.url = "https://example.com/a";
    EXPECT_EQ(Indexer::documentText(clip), "title: none | text: https://example.com/a");
    clip.text = "";
    clip.sourceAppName = "";
    EXPECT_EQ(Indexer::documentText(clip), "title: none | text: ");  // present text wins
    clip.text = "hello";
    clip.sourceAppName = "Text Editor";
    EXPECT_EQ(Indexer::documentText(clip), "title: Text Editor | text: hello");
    clip.url.reset();
    // 9000 characters, each "é" written as e + combining accent (one
    // character, three bytes): the body keeps 8000 of them.
    std::string long_;
    for (int i = 0; i < 9000; ++i) {
        long_ += "e\xCC\x81";
    }
    clip.text = long_;
    EXPECT_EQ(Indexer::documentText(clip), "title: Text Editor | text: " + long_.substr(0, 24000));
    Clip empty;
    EXPECT_EQ(Indexer::documentText(empty), "title: none | text: ");
}

TEST_F(IndexerTest, ShouldPauseOnHeatAndLowBattery) {
    using Sources = std::optional<std::vector<PowerSourceDescription>>;
    auto battery = [](std::int64_t current, std::int64_t max) {
        return Sources(std::vector<PowerSourceDescription>{{kBatteryPowerState, current, max}});
    };
    struct Case {
        const char* name;
        ThermalState thermal;
        Sources sources;
        bool pause;
    };
    const Case cases[] = {
        {"cool, no sources", ThermalState::nominal, std::nullopt, false},
        {"fair", ThermalState::fair, Sources(std::vector<PowerSourceDescription>{}), false},
        {"serious", ThermalState::serious, std::nullopt, true},
        {"critical", ThermalState::critical, std::nullopt, true},
        {"19 of 100", ThermalState::nominal, battery(19, 100), true},
        {"20 of 100", ThermalState::nominal, battery(20, 100), false},
        {"199 of 1000", ThermalState::nominal, battery(199, 1000), true},
        {"max 0", ThermalState::nominal, battery(0, 0), false},
        {"mains at 5", ThermalState::nominal,
         Sources(std::vector<PowerSourceDescription>{{kAcPowerState, 5, 100}}), false},
        {"no capacity", ThermalState::nominal,
         Sources(std::vector<PowerSourceDescription>{{kBatteryPowerState, std::nullopt, 100}}),
         false},
        {"second battery low", ThermalState::nominal,
         Sources(std::vector<PowerSourceDescription>{{kBatteryPowerState, 90, 100},
                                                     {kBatteryPowerState, 10, 100}}),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Indexer::shouldPause(c.thermal, c.sources), c.pause) << c.name;
    }
}

TEST_F(IndexerTest, LowBatteryPausesAndRechecksEveryMinute) {
    add({{"waiting text"}});
    power_.setBattery(19);
    std::jthread runner([this](std::stop_token stop) { indexer_.run(stop); });
    clock_.waitForSleepers(1);
    EXPECT_TRUE(storedDims(database_).empty());
    clock_.advance(60s);  // still low: sleeps again
    clock_.waitForSleepers(1);
    EXPECT_TRUE(storedDims(database_).empty());
    power_.setBattery(20);
    clock_.advance(60s);
    runner.join();
    EXPECT_EQ(storedDims(database_).size(), 1u);
}

TEST_F(IndexerTest, CancellingWhilePausedEndsTheRunAtOnce) {
    add({{"waiting text"}});
    power_.setThermalState(ThermalState::serious);
    std::jthread runner([this](std::stop_token stop) { indexer_.run(stop); });
    clock_.waitForSleepers(1);
    runner.request_stop();
    runner.join();
    EXPECT_TRUE(storedDims(database_).empty());
    EXPECT_EQ(loads_.load(), 0);
}

TEST_F(IndexerTest, ReadAndSaveFailuresEndTheRun) {
    add({{"a"}, {"b"}});
    calls_.onEmbed = [this] {
        database_.writer().write([](Connection& db) { db.executeScript("DROP TABLE embeddings"); });
    };
    indexer_.run();
    EXPECT_TRUE(log_.contains(LogLevel::error, "Could not save vectors: "));
    EXPECT_EQ(indexed(), 0u);  // the index is not updated either

    database_.writer().write([](Connection& db) { db.executeScript("DROP TABLE clips"); });
    indexer_.run();
    EXPECT_TRUE(log_.contains(LogLevel::error, "Could not read clips to index: "));
}

}  // namespace
}  // namespace quillark
