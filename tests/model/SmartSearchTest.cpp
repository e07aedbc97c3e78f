// Smart search's lifecycle with scripted stand-ins for the downloads and the
// embedding model's load, over a real database: the GUI thread's jobs run when
// the test says.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelFixture.h"
#include "model/ScriptedCall.h"
#include "model/SmartSearchSupport.h"
#include "model/StubIndexHelper.h"
#include "model/WakeSignal.h"
#include "platform/HttpError.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "semantic/EmbedError.h"
#include "semantic/ModelFile.h"
#include "semantic/QueryText.h"
#include "semantic/download/FileBytes.h"
#include "support/Images.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::ClipSeed;
using test::kPatience;
using test::ScriptedCall;
using test::StateLog;

// Unit vectors that depend only on the text.
class FakeEmbedder : public EmbeddingProvider {
  public:
    // Each text gets 512 floats with a single 1 at the slot its std::hash picks, e.g. a hash of
    // 1030 gives slot 1030 % 512 = 6, so equal texts give equal unit vectors.
    std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override {
        std::vector<EmbeddingVector> vectors;
        for (const auto& text : texts) {
            EmbeddingVector v(512, 0.0f);
            v[std::hash<std::string>()(text) % 512] = 1.0f;
            vectors.push_back(std::move(v));
        }
        return vectors;
    }
};

// A download the test scripts: it remembers its progress callback, waits for
// the test's answer and ends like the downloader when stopped.
class ScriptedDownload {
  public:
    explicit ScriptedDownload(std::string name) : name_(std::move(name)) {}

    SmartSearchOptions::Fetch function(std::function<fs::path()> folder) {
        // The folder is a function so the models folder is asked for on each run rather than fixed
        // when the options are built.
        return [this, folder](const ModelDownloader::Progress& progress, std::stop_token stop) {
            {
                // Every call's progress callback is kept in call order, so report can reach an
                // older preparation's callback after a newer one has begun.
                std::lock_guard lock(mutex_);
                progress_.push_back(progress);
            }
            fs::create_directories(folder());
            // The partial file exists while the call waits, so disk usage and deletion see a
            // download in progress.
            test::writeFile(folder() / (name_ + ".part"), "some bytes");
            // Blocks until the test answers or the token is stopped; a stop ends as the cancelled
            // HttpError and a scripted failure as an EmbedError with its message.
            const auto outcome = call.await(stop);
            if (outcome.stopped) {
                throw HttpError(HttpError::Kind::cancelled, "The download was cancelled");
            }
            if (outcome.error) {
                throw EmbedError(*outcome.error);
            }
            // Success only returns the final path; nothing is written there.
            return folder() / name_;
        };
    }
    // Reports progress through a call's callback (the latest by default), as
    // its thread would.
    void report(double fraction, std::optional<std::size_t> call = std::nullopt) {
        ModelDownloader::Progress progress;
        {
            std::lock_guard lock(mutex_);
            // at throws if no call has started yet or the index is out of range, so tests wait for
            // the call before reporting.
            progress = progress_.at(call.value_or(progress_.size() - 1));
        }
        // Called outside the lock, on the test's thread, as a download thread would call it.
        progress(fraction);
    }

    ScriptedCall call;

  private:
    std::string name_;
    std::mutex mutex_;
    std::vector<ModelDownloader::Progress> progress_;
};

class SmartSearchTest : public test::ModelFixture {
  protected:
    // Both downloads and the provider factory are replaced before the fixture starts the model,
    // and both downloads write into the same models folder.
    SmartSearchTest() {
        platform.vectorMath = std::make_shared<CblasVectorMath>();
        auto folder = [this] { return models(); };
        options.smartSearch.downloadTextModel = text.function(folder);
        options.smartSearch.prepareImageModel = image.function(folder);
        options.smartSearch.makeProvider =
            [this](const fs::path&) -> std::shared_ptr<EmbeddingProvider> {
            // Blocks until the test answers the load; a scripted failure reaches the model as the
            // EmbedError a bad model file would raise.
            const auto outcome = load.await();
            if (outcome.error) {
                throw EmbedError(*outcome.error);
            }
            return std::make_shared<FakeEmbedder>();
        };
    }

    // The model's jobs wait on the scripted calls below: it goes first.
    ~SmartSearchTest() override {
        model.reset();
        // Jobs still queued for the GUI thread may hold services that sleep on the clock.
        platform.main.runAll();
    }

    fs::path models() const { return data.path() / "Models"; }
    bool runUntil(const std::function<bool()>& done) {
        // Runs the GUI thread's queued jobs until done holds or kPatience runs out.
        return test::runUntil(platform.main, done, kPatience);
    }
    bool is(ModelState::Case c) const { return model->modelState().is(c); }
    // Runs the GUI thread's jobs until the call has started `count` times.
    bool called(const ScriptedCall& call, std::size_t count) {
        return runUntil([&] { return call.calls() >= count; });
    }
    bool stopped(const ScriptedCall& call, std::size_t count) {
        return runUntil([&] { return call.stops() >= count; });
    }

    // Enables and answers the download and the load: Smart search is ready
    // and the vision encoder's preparation waits for its answer.
    void becomeReady() {
        model->enableSmartSearch();
        text.call.succeed();
        load.succeed();
        // A failed ASSERT here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));
        ASSERT_TRUE(called(image.call, 1));
    }

    // Named after the real model files, so a successful fetch returns the path the model expects
    // under models().
    ScriptedDownload text{ModelFile::textModel().name};
    ScriptedDownload image{ModelFile::trimmedVisionProjector().name};
    ScriptedCall load;
};

TEST_F(SmartSearchTest, PreparationGoesThroughItsStatesAndStartsItsTasks) {
    AppModel& model = started();
    StateLog log(model);

    model.enableSmartSearch();
    // The state changes inside enableSmartSearch itself, before any job on the GUI thread has run.
    EXPECT_EQ(model.modelState(), ModelState::downloading(0)) << "set before enable returns";
    EXPECT_TRUE(model.settings().modelsWanted());
    // report needs the fetch to have run first, since its progress callback is only recorded
    // there.
    ASSERT_TRUE(called(text.call, 1));
    text.report(0.25);
    ASSERT_TRUE(runUntil([&] { return model.modelState() == ModelState::downloading(0.25); }));
    text.call.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::loading); }));
    load.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));

    // Each state appears once and in order, so downloading(0) is not announced again when the
    // fetch starts.
    EXPECT_EQ(log.states,
              (std::vector<ModelState>{ModelState::downloading(0), ModelState::downloading(0.25),
                                       ModelState::loading(), ModelState::ready()}));
    EXPECT_EQ(model.imageModelProgress(), 0.0);
    EXPECT_EQ(model.smartSearchTaskCount(), 3u) << "preparation, indexing loop, text watcher";
    EXPECT_TRUE(platform.log.contains(LogLevel::info, "Semantic search ready with 0 vectors"));

    // The vision encoder's preparation only starts once the text model is ready.
    ASSERT_TRUE(called(image.call, 1));
    image.report(0.5);
    ASSERT_TRUE(runUntil([&] { return model.imageModelProgress() == 0.5; }));
    image.call.succeed();
    // An empty progress means the image model's preparation has ended.
    ASSERT_TRUE(runUntil([&] { return !model.imageModelProgress(); }));
    EXPECT_TRUE(is(ModelState::Case::ready));
}

TEST_F(SmartSearchTest, CompleteModelFileOnDiskIsUsedWithoutDownloading) {
    ModelDownloader::Options files;
    // 11 is the length of "model bytes", the content written below, so the file on disk already
    // has the expected size.
    files.textModel.byteSize = 11;
    files.textModel.url = "http://127.0.0.1:9/unreachable";
    options.smartSearch.modelFiles = files;
    options.smartSearch.downloadTextModel = nullptr;  // the real downloader
    fs::create_directories(models());
    test::writeFile(models() / files.textModel.name, "model bytes");
    AppModel& model = started();
    StateLog log(model);

    model.enableSmartSearch();
    load.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));

    // downloading(0) is still announced even though nothing is fetched.
    EXPECT_EQ(log.states, (std::vector<ModelState>{ModelState::downloading(0),
                                                   ModelState::loading(), ModelState::ready()}));
}

TEST_F(SmartSearchTest, EnableStartsOnePreparationAndOnlyWhenItCan) {
    AppModel& model = started();
    model.enableSmartSearch();
    // The second call comes while the first preparation is still downloading and starts no second
    // fetch.
    model.enableSmartSearch();
    text.call.succeed();
    load.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));
    EXPECT_EQ(text.call.calls(), 1u);

    // While ready: nothing, and "models.wanted" stays as it was.
    model.settings().setModelsWanted(false);
    model.enableSmartSearch();
    // settle gives any job the enable might have queued a chance to run before the checks.
    settle();
    EXPECT_TRUE(is(ModelState::Case::ready));
    EXPECT_FALSE(model.settings().modelsWanted());
    EXPECT_EQ(text.call.calls(), 1u);
}

TEST_F(SmartSearchTest, EnableWithoutADatabaseDoesNothing) {
    // A plain file as the data directory, so the database cannot be created and the model starts
    // with an error.
    test::writeFile(data.path() / "file", "");
    options.dataDirectory = [this] { return data.path() / "file"; };
    AppModel& model = started();
    ASSERT_TRUE(model.startupError());
    model.settings().setModelsWanted(false);

    model.enableSmartSearch();
    settle();

    EXPECT_TRUE(is(ModelState::Case::notDownloaded));
    EXPECT_FALSE(model.settings().modelsWanted());
    EXPECT_EQ(text.call.calls(), 0u);
    // Zero although the models folder could exist, because without a database no downloader is
    // made.
    EXPECT_EQ(model.modelsDiskUsage(), 0) << "no downloader";
}

TEST_F(SmartSearchTest, FailedDownloadCanBeTriedAgain) {
    AppModel& model = started();
    model.enableSmartSearch();
    // The message is kept as is in the failed state and in the error log line.
    text.call.fail("Model download failed (HTTP 500)");
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::failed); }));

    EXPECT_EQ(model.modelState(), ModelState::failed("Model download failed (HTTP 500)"));
    EXPECT_EQ(model.smartSearchTaskCount(), 0u);
    EXPECT_TRUE(model.settings().modelsWanted());
    EXPECT_TRUE(platform.log.contains(LogLevel::error,
                                      "Model download failed: Model download failed (HTTP 500)"));

    // A retry from failed sets downloading(0) at once and runs the fetch a second time.
    model.enableSmartSearch();
    EXPECT_EQ(model.modelState(), ModelState::downloading(0));
    text.call.succeed();
    load.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));
    EXPECT_EQ(text.call.calls(), 2u);
}

TEST_F(SmartSearchTest, ModelThatDoesNotLoadFailsAndKeepsTheFile) {
    AppModel& model = started();
    model.enableSmartSearch();
    text.call.succeed();
    // The load's own message is replaced by a fixed one in the state.
    load.fail("bad model");
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::failed); }));

    EXPECT_EQ(model.modelState(), ModelState::failed("The search model couldn't load"));
    EXPECT_EQ(model.smartSearchTaskCount(), 0u);
    // No vision encoder preparation starts when the text model never became ready.
    EXPECT_EQ(image.call.calls(), 0u);
}

TEST_F(SmartSearchTest, DeleteDuringTheDownloadEndsNotDownloadedWithAnEmptyFolder) {
    AppModel& model = started();
    StateLog log(model);
    model.enableSmartSearch();
    ASSERT_TRUE(called(text.call, 1));
    // The .part file written by the scripted fetch is what makes this positive.
    ASSERT_GT(model.modelsDiskUsage(), 0) << "the partial download counts";

    // State, setting, task list and folder change before deleteModels returns; the blocked
    // download only sees its stop afterwards.
    model.deleteModels();

    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    EXPECT_FALSE(model.settings().modelsWanted());
    EXPECT_EQ(model.smartSearchTaskCount(), 0u);
    EXPECT_TRUE(test::namesIn(models()).empty());
    EXPECT_TRUE(platform.log.contains(LogLevel::info, "Models deleted"));
    ASSERT_TRUE(stopped(text.call, 1));
    settle();
    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    // The cancelled download's error does not turn into a failed state.
    EXPECT_FALSE(log.sawFailure());
}

// A preparation cancelled while its model loads must not touch the state or
// the task list of the one "Re-download" started after it, when its load
// fails late.
TEST_F(SmartSearchTest, CancelledPreparationWhoseLoadFailsChangesNothing) {
    AppModel& model = started();
    model.enableSmartSearch();
    text.call.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::loading); }));

    model.deleteModels();
    model.enableSmartSearch();
    // The first preparation is still blocked in its load while the second has already reached its
    // fetch.
    ASSERT_TRUE(called(text.call, 2));
    // Only the first preparation waits on load, so this failure goes to the cancelled one.
    load.fail("the file was removed");
    settle();

    EXPECT_EQ(model.modelState(), ModelState::downloading(0));
    EXPECT_EQ(model.smartSearchTaskCount(), 1u) << "exactly one running preparation";
    // Enabling while a preparation downloads starts no further fetch.
    model.enableSmartSearch();
    EXPECT_EQ(text.call.calls(), 2u);

    model.deleteModels();
    // The first fetch ended by succeeding, so this first stop of the text call can only be the
    // second download's.
    ASSERT_TRUE(stopped(text.call, 1)) << "the newer download is still stopped by Delete";
    settle();
    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    EXPECT_EQ(model.smartSearchTaskCount(), 0u);
    EXPECT_TRUE(test::namesIn(models()).empty());
}

TEST_F(SmartSearchTest, LateProgressReportsChangeNothing) {
    AppModel& model = started();
    model.enableSmartSearch();
    ASSERT_TRUE(called(text.call, 1));
    text.call.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::loading); }));
    // This reaches the first call's callback after its download finished.
    text.report(0.9);
    settle();
    EXPECT_TRUE(is(ModelState::Case::loading));

    load.succeed();
    ASSERT_TRUE(runUntil([&] { return is(ModelState::Case::ready); }));
    ASSERT_TRUE(called(image.call, 1));
    image.call.fail("no vision");
    ASSERT_TRUE(runUntil([&] { return !model.imageModelProgress(); }));
    // Reported after the image preparation already failed and cleared its progress.
    image.report(0.7);
    settle();
    EXPECT_FALSE(model.imageModelProgress());

    // A report of a deleted preparation, after a newer one began.
    model.deleteModels();
    model.enableSmartSearch();
    ASSERT_TRUE(called(text.call, 2));
    // Index 0 is the deleted preparation's callback and index 1 the current one's.
    text.report(0.9, 0);
    settle();
    EXPECT_EQ(model.modelState(), ModelState::downloading(0));
    text.report(0.5, 1);
    ASSERT_TRUE(runUntil([&] { return model.modelState() == ModelState::downloading(0.5); }));
}

TEST_F(SmartSearchTest, TextClipsAreIndexedWhenTheImageModelCannotBePrepared) {
    AppModel& model = started();
    test::insertClips(*model.database(), platform.clock.now(),
                      {{"first text"}, {"second text"}, [] {
                           // An image clip with no text, which cannot be embedded while the vision
                           // encoder is missing.
                           ClipSeed seed{"", ClipKind::image};
                           seed.imagePath = "Images/a.png";
                           return seed;
                       }()});
    becomeReady();
    image.call.fail("The vision encoder didn't strip as expected");
    ASSERT_TRUE(runUntil([&] { return !model.imageModelProgress(); }));

    // Zero despite the image clip, because pictures are not counted until the vision encoder is
    // ready.
    ASSERT_TRUE(runUntil([&] { return model.unindexedCount() == 0; }))
        << "the image clip is not counted, the texts get their vectors";
    EXPECT_TRUE(is(ModelState::Case::ready));
    EXPECT_TRUE(platform.log.contains(
        LogLevel::error, "Image model unavailable: The vision encoder didn't strip as expected"));
    const auto vectors = model.database()->writer().read([](Connection& db) {
        return db.fetchValue<std::int64_t>("SELECT count(*) FROM embeddings");
    });
    // Two rows: the two text clips, and no row for the picture.
    EXPECT_EQ(vectors, 2);

    // New text clips are counted, wake the indexer and get their vectors.
    test::insertClips(*model.database(), platform.clock.now(), {{"third text"}});
    ASSERT_TRUE(runUntil([&] {
        return model.database()->writer().read([](Connection& db) {
            return db.fetchValue<std::int64_t>("SELECT count(*) FROM embeddings");
        }) == 3;
    }));
    ASSERT_TRUE(runUntil([&] { return model.unindexedCount() == 0; }));
}

// Pictures wait for the vision encoder: until it is ready they are neither
// counted nor embedded; then they are, and a query described in words finds
// the picture whose vector it matches, with no word of it in the clip.
TEST_F(SmartSearchTest, ImageClipsAreCountedEmbeddedAndFoundOnceTheVisionEncoderIsReady) {
    // Uses queryText as the search does, so an image given this vector matches that query's vector
    // exactly.
    const auto vectorOf = [](const std::string& query) {
        return FakeEmbedder().embed({queryText(query)}).front();
    };
    auto helper = std::make_shared<test::StubIndexHelper>();
    helper->onImage([vectorOf](const fs::path& file) -> std::optional<EmbeddingVector> {
        // red.png is given the vector of "a red square" and every other file that of "a blue
        // circle".
        return vectorOf(file.stem() == "red" ? "a red square" : "a blue circle");
    });
    options.indexHelper = helper;
    AppModel& model = started();
    const auto picture = [](const char* path) {
        ClipSeed seed{"", ClipKind::image};
        seed.imagePath = path;
        return seed;
    };
    fs::create_directories(data.path() / "Images");
    const std::vector<std::int64_t> ids =
        test::insertClips(*model.database(), platform.clock.now(),
                          {{"some text"}, picture("Images/red.png"), picture("Images/blue.png")});
    for (const char* name : {"red", "blue"}) {
        // The files are written after their clips are inserted; the indexer only reads them once
        // the vision encoder is ready.
        std::ofstream(data.path() / "Images" / (std::string(name) + ".png"), std::ios::binary)
            << test::encodeImage(32, 32);
    }
    std::vector<std::int64_t> counts;
    QObject listener;
    // listener is the connection's context, so the slot is dropped when listener goes out of
    // scope.
    QObject::connect(&model, &AppModel::unindexedCountChanged, &listener,
                     [&] { counts.push_back(model.unindexedCount()); });
    const auto vectors = [&] {
        return model.database()->writer().read([](Connection& db) {
            return db.fetchValue<std::int64_t>("SELECT count(*) FROM embeddings");
        });
    };

    becomeReady();
    // Before the vision encoder is ready only the text clip is embedded and the helper gets no
    // image request.
    ASSERT_TRUE(runUntil([&] { return vectors() == 1 && model.unindexedCount() == 0; }));
    EXPECT_EQ(helper->imageRequests, 0);
    // Cleared so the first count recorded afterwards is the first change caused by the encoder
    // becoming ready.
    counts.clear();

    image.call.succeed();
    ASSERT_TRUE(runUntil([&] { return vectors() == 3 && model.unindexedCount() == 0; }));
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 2) << "both pictures counted before they are embedded";
    EXPECT_EQ(helper->imageRequests, 2);

    // The vectors reach the table a moment before the index the search reads:
    // a search started in between is asked again.
    std::unique_ptr<SearchStream> stream;
    ASSERT_TRUE(runUntil([&] {
        // A new stream is opened until the red picture, ids[1], comes first in the results.
        if (!stream || (!stream->clips().empty() && stream->clips().front().id != ids[1])) {
            stream = model.searchStream("a red square", {}, ClipSort::lastUsed, 200);
        }
        return !stream->clips().empty() && stream->clips().front().id == ids[1];
    }));
    for (const Clip& clip : stream->clips()) {
        // ids[2] is the blue picture, whose vector comes from another description.
        EXPECT_NE(clip.id, ids[2]) << "the other picture is not like the query";
    }
}

TEST_F(SmartSearchTest, DeleteAfterReadyStopsEverythingAndClearsTheState) {
    AppModel& model = started();
    test::insertClips(*model.database(), platform.clock.now(), {{"a text"}});
    becomeReady();
    ASSERT_TRUE(runUntil([&] { return model.unindexedCount() == 0; }));
    // A finished model file on disk, so the zero disk usage below shows the folder was emptied.
    test::writeFile(models() / ModelFile::textModel().name, "model bytes");

    model.deleteModels();

    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    EXPECT_FALSE(model.imageModelProgress());
    EXPECT_EQ(model.unindexedCount(), 0);
    EXPECT_EQ(model.smartSearchTaskCount(), 0u);
    EXPECT_EQ(model.modelsDiskUsage(), 0);
    ASSERT_TRUE(stopped(image.call, 1)) << "the vision encoder's preparation is stopped";

    // A new clip wakes nothing any more.
    test::insertClips(*model.database(), platform.clock.now(), {{"another text"}});
    settle();
    EXPECT_EQ(model.unindexedCount(), 0);
}

TEST_F(SmartSearchTest, DiskUsageCountsEverythingInTheModelsFolder) {
    AppModel& model = started();
    EXPECT_EQ(model.modelsDiskUsage(), 0) << "no folder yet";
    fs::create_directories(models());
    test::writeFile(models() / "a.gguf", std::string(1000, 'x'));
    test::writeFile(models() / "b.gguf.part", std::string(234, 'x'));

    // 1000 + 234 bytes: the .part file counts with the finished one.
    EXPECT_EQ(model.modelsDiskUsage(), 1234);
}

TEST(WakeSignalTest, WakesDuringARunLeadToExactlyOneMoreRun) {
    WakeSignal wake;
    // Three sends before any wait collapse into one pending wake.
    wake.send();
    wake.send();
    wake.send();
    EXPECT_TRUE(wake.wait({}));

    std::stop_source stop;
    stop.request_stop();
    // With the one pending wake used, the stopped token makes wait return false instead of
    // blocking.
    EXPECT_FALSE(wake.wait(stop.get_token())) << "nothing more was pending";
}

}  // namespace
}  // namespace quillark
