// Smart search installed by a build that fixes no digests: the model host is a
// loopback server holding generated model files under the real names, with
// their Git LFS pointers; the real downloader, trimming, embedding service on
// llama.cpp, indexer and search do the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "model/ModelFixture.h"
#include "model/SmartSearchSupport.h"
#include "platform/Sha256.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "platform/linux/system/CurlHttpClient.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "semantic/ModelFile.h"
#include "semantic/download/FileBytes.h"
#include "semantic/download/ModelHost.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::kPatience;
using test::ModelHost;

const std::string kText = ModelFile::textModel().name;
const std::string kFull = ModelFile::visionProjector().name;
const std::string kTrimmed = ModelFile::trimmedVisionProjector().name;

class SmartSearchEndToEndTest : public test::ModelFixture {
  protected:
    SmartSearchEndToEndTest() {
        genmodel::writeTextModel((files_.path() / kText).string(), {});
        genmodel::ProjectorOptions projector;
        projector.fakeAudio = true;
        genmodel::writeProjector((files_.path() / kFull).string(), projector);
        projector.fakeAudio = false;
        genmodel::writeProjector((files_.path() / "plain").string(), projector);
        text_ = test::readFile(files_.path() / kText);
        host.add(kText, text_);
        host.add(kFull, test::readFile(files_.path() / kFull));
        trimmedSize_ = static_cast<std::int64_t>(fs::file_size(files_.path() / "plain"));

        platform.http = std::make_shared<CurlHttpClient>();
        platform.vectorMath = std::make_shared<CblasVectorMath>();
        // The text model is tried in a child of the real executable before it loads here.
        platform.childLauncher = &children_;
    }

    // The model's downloads talk to the host: the model goes first.
    ~SmartSearchEndToEndTest() override {
        model.reset();
        // Jobs still queued for the GUI thread may hold services that sleep on the clock.
        platform.main.runAll();
    }

    // Called once the host is as the test wants it.
    AppModel& start() {
        ModelDownloader::Options files;
        files.textModel = host.file(kText);
        files.visionProjector = host.file(kFull);
        files.trimmedVisionProjector = {kTrimmed, files.visionProjector.url, trimmedSize_, "", ""};
        files.idleTimeout = std::chrono::seconds(30);
        options.smartSearch.modelFiles = files;
        return started();
    }

    fs::path models() const { return data.path() / "Models"; }
    bool runUntil(const std::function<bool()>& done) {
        return test::runUntil(platform.main, done, kPatience);
    }

    PosixChildProcessLauncher children_{QUILLARK_EXECUTABLE};
    test::TempDir files_;
    ModelHost host;
    std::string text_;
    std::int64_t trimmedSize_ = 0;
};

TEST_F(SmartSearchEndToEndTest, InstallsWithoutConfiguredDigestsAndFindsClipsByMeaning) {
    AppModel& model = start();
    test::insertClips(*model.database(), platform.clock.now(),
                      {{"The quick brown fox jumps over the lazy dog"},
                       {"Remember to water the plants"},
                       {"Quarterly budget review on Thursday"},
                       {"Pick up the dry cleaning"},
                       {"SELECT id FROM clips WHERE pinned = 1"}});

    model.enableSmartSearch();
    ASSERT_TRUE(runUntil([&] {
        return model.modelState() == ModelState::ready() && !model.imageModelProgress() &&
               model.unindexedCount() == 0;
    })) << "state: "
        << ::testing::PrintToString(model.modelState());

    EXPECT_EQ(test::namesIn(models()),
              (std::set<std::string>{kText, kTrimmed, kTrimmed + ".sha256"}));
    EXPECT_EQ(test::readFile(models() / kText), text_);
    EXPECT_FALSE(platform.log.contains(LogLevel::error, "Image model unavailable"));

    // No word of any clip: whatever is found, is found by meaning.
    auto stream = model.searchStream("zebra xylophone quantum", {}, ClipSort::lastUsed, 200);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(runUntil([&] { return !stream->clips().empty(); }));
}

TEST_F(SmartSearchEndToEndTest, AModelDamagedOnDiskFailsToLoadAndTheApplicationGoesOn) {
    // The right size, so it is taken as it is; llama.cpp would abort on it.
    fs::create_directories(models());
    fs::copy_file(files_.path() / kText, models() / kText);
    genmodel::damageToAbortOnLoad((models() / kText).string());
    AppModel& model = start();

    model.enableSmartSearch();
    ASSERT_TRUE(runUntil([&] { return model.modelState().is(ModelState::Case::failed); }));

    EXPECT_EQ(model.modelState(), ModelState::failed("The search model couldn't load"));
    EXPECT_TRUE(platform.log.contains(
        LogLevel::error, "The embedding model could not be loaded: Can't load " + kText));
}

// One misbehaviour of the host's record of the text model, or of the file.
struct HostFault {
    const char* name;
    std::function<void(ModelHost&, const std::string& text)> apply;
    std::string message;
};

void PrintTo(const HostFault& fault, std::ostream* out) {
    *out << fault.name;
}

const HostFault kFaults[] = {
    {"PointerSizeDiffersFromTheConstant",
     [](ModelHost& h, const std::string& t) {
         h.setPointer(kText, test::lfsPointerText(Sha256::hexDigestOf(t), t.size() + 1));
     },
     kText + " failed verification; it will download again"},
    {"PointerWithMalformedDigest",
     [](ModelHost& h, const std::string& t) {
         h.setPointer(kText, test::lfsPointerText("sha256-" + std::string(57, 'f'), t.size()));
     },
     kText + " can't be verified: the model host's record of it is malformed"},
    {"FileDoesNotMatchItsPointer",
     [](ModelHost& h, const std::string& t) {
         std::string other = t;
         other[other.size() / 2] ^= 0x01;
         h.setContent(kText, other);
     },
     kText + " failed verification; it will download again"},
    {"HostServesNoPointer", [](ModelHost& h, const std::string&) { h.setPointer(kText, {}); },
     kText + " can't be verified: the model host has no record of it (HTTP 404)"},
};

class HostFaultTest : public SmartSearchEndToEndTest,
                      public ::testing::WithParamInterface<HostFault> {};

TEST_P(HostFaultTest, FailsWithAMessageAndInstallsNothing) {
    GetParam().apply(host, text_);
    AppModel& model = start();

    model.enableSmartSearch();
    ASSERT_TRUE(runUntil([&] { return model.modelState().is(ModelState::Case::failed); }));

    EXPECT_EQ(model.modelState(), ModelState::failed(GetParam().message));
    EXPECT_FALSE(fs::exists(models() / kText));
    EXPECT_FALSE(fs::exists(models() / (kText + ".part")));
    EXPECT_TRUE(platform.log.contains(LogLevel::error, "Model download failed: "));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmartSearchEndToEndTest, DeleteDuringTheDownloadLeavesTheFolderEmptyForGood) {
    host.setContentHook([](test::ServerReply& reply) { reply.stallAfter = 1000; });
    AppModel& model = start();
    test::StateLog log(model);
    model.enableSmartSearch();
    ASSERT_TRUE(
        runUntil([&] { return host.server().waitForStalls(1, std::chrono::milliseconds(0)); }));

    model.deleteModels();
    host.server().releaseStalls();
    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    EXPECT_TRUE(test::namesIn(models()).empty());

    // Once every task has ended (the model waits for them as it goes), nothing
    // has been written into the folder again.
    settle();
    this->model.reset();
    EXPECT_TRUE(test::namesIn(models()).empty());
    EXPECT_FALSE(log.sawFailure());
}

}  // namespace
}  // namespace quillark
