/*
 * Checks that ModelDownloader::prepareImageModel ends with only the trimmed vision projector in
 * the models folder, and fetches the full projector from a loopback HTTP server only when no
 * usable file is already there. The fixture writes a full and a plain projector from the same
 * options and serves the full one. Each test seeds the folder, calls prepareImageModel, then
 * checks the returned path, the folder listing, the server's request count and the progress
 * reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "genmodel/ProjectorWriter.h"
#include "platform/Sha256.h"
#include "platform/linux/system/CurlHttpClient.h"
#include "semantic/EmbedError.h"
#include "semantic/ModelDownloader.h"
#include "semantic/download/FileBytes.h"
#include "semantic/download/LoopbackHttpServer.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

// The full projector (vision and fake audio) is served by the loopback server;
// the plain projector of the same seed is, byte for byte, what trimming it gives.
class PrepareImageModelTest : public ::testing::Test {
  protected:
    // The server's handler reads full_ only when a request arrives, so it sees the bytes the body
    // fills in below, even though full_ is still empty when the server is built.
    PrepareImageModelTest()
        : server_([this](const ReceivedRequest& r) { return test::serveContent(full_, r); }) {
        genmodel::ProjectorOptions options;
        options.type = GGML_TYPE_Q8_0;
        options.fakeAudio = true;
        genmodel::writeProjector((temp_.path() / "full").string(), options);
        options.fakeAudio = false;
        genmodel::writeProjector((temp_.path() / "plain").string(), options);
        full_ = test::readFile(temp_.path() / "full");
        plain_ = test::readFile(temp_.path() / "plain");
        // Both entries use the same URL and differ only in file name, size and digest. A trimmed
        // file is therefore judged against the plain projector written here, not against anything
        // the downloader produced.
        options_.visionProjector = {"mmproj-full.gguf", server_.url("/mmproj-full.gguf"),
                                    static_cast<std::int64_t>(full_.size()),
                                    Sha256::hexDigestOf(full_), ""};
        options_.trimmedVisionProjector = {"mmproj-vision.gguf", server_.url("/mmproj-full.gguf"),
                                           static_cast<std::int64_t>(plain_.size()),
                                           Sha256::hexDigestOf(plain_), ""};
    }

    // Builds a new downloader on each call from the current options_, so a test that edits
    // options_ between calls changes what the next call checks.
    ModelDownloader downloader() const { return ModelDownloader(models(), client_, options_); }
    fs::path models() const { return temp_.path() / "Models"; }
    fs::path full() const { return models() / "mmproj-full.gguf"; }
    fs::path trimmed() const { return models() / "mmproj-vision.gguf"; }

    // Sorted so that comparisons with expected listings don't depend on directory iteration order;
    // iterating a folder that doesn't exist throws.
    std::vector<std::string> modelFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(models())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Appends each reported fraction to progress_ under mutex_, so reports made off the test's
    // thread are recorded without a data race.
    ModelDownloader::Progress record() {
        return [this](double fraction) {
            std::lock_guard lock(mutex_);
            progress_.push_back(fraction);
        };
    }

    test::TempDir temp_;
    std::string full_;
    std::string plain_;
    LoopbackHttpServer server_;
    std::shared_ptr<HttpClient> client_ = std::make_shared<CurlHttpClient>();
    ModelDownloader::Options options_;
    std::mutex mutex_;
    std::vector<double> progress_;
};

TEST_F(PrepareImageModelTest, EndsWithOnlyTheVisionFileFetchingOnlyWhatIsMissing) {
    // Same length as the plain projector but different bytes. The third case shows that an
    // existing trimmed file is accepted by its size alone and left unchanged.
    const std::string stand(plain_.size(), 'x');
    struct Case {
        std::string name;
        std::optional<std::string> full;     // already in the folder
        std::optional<std::string> trimmed;  // already in the folder
        std::size_t requests;
        std::string installed;
        bool reportsProgress;
    };
    const std::vector<Case> cases = {
        {"nothing yet: downloaded and trimmed", std::nullopt, std::nullopt, 1, plain_, true},
        {"a complete full file is trimmed", full_, std::nullopt, 0, plain_, false},
        {"a trimmed file of the right size is returned as it is", std::nullopt, stand, 0, stand,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder. The server keeps counting across cases, so the
        // case's requests are the difference from requestsBefore.
        fs::remove_all(models());
        progress_.clear();
        const std::size_t requestsBefore = server_.requests().size();
        if (c.full) {
            test::writeFile(full(), *c.full);
        }
        if (c.trimmed) {
            test::writeFile(trimmed(), *c.trimmed);
        }

        EXPECT_EQ(downloader().prepareImageModel(record()), trimmed());

        EXPECT_EQ(test::readFile(trimmed()), c.installed);
        // In every case the full file is gone afterwards, including when it was only seeded and
        // never downloaded.
        EXPECT_EQ(modelFolder(), std::vector<std::string>{"mmproj-vision.gguf"});
        EXPECT_EQ(server_.requests().size() - requestsBefore, c.requests);
        if (c.reportsProgress) {
            ASSERT_FALSE(progress_.empty());
            EXPECT_EQ(progress_.back(), 1.0);
        } else {
            EXPECT_TRUE(progress_.empty());
        }
    }
}

TEST_F(PrepareImageModelTest, UnexpectedTrimIsDeletedAndRetriedFromTheFullFile) {
    const std::string expected = options_.trimmedVisionProjector.sha256;
    // A digest of unrelated bytes, so the trimmed output can never match and the trim fails after
    // the full file is in place.
    options_.trimmedVisionProjector.sha256 = Sha256::hexDigestOf("something else");

    try {
        downloader().prepareImageModel(record());
        FAIL() << "expected an error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "The vision encoder didn't strip as expected");
    }
    // The failed trim leaves the downloaded full file but no trimmed file, and the second call
    // below reuses it.
    EXPECT_EQ(modelFolder(), std::vector<std::string>{"mmproj-full.gguf"});
    EXPECT_EQ(server_.requests().size(), 1u);

    options_.trimmedVisionProjector.sha256 = expected;
    EXPECT_EQ(downloader().prepareImageModel(record()), trimmed());
    EXPECT_EQ(server_.requests().size(), 1u) << "the full file is not downloaded again";
    EXPECT_EQ(modelFolder(), std::vector<std::string>{"mmproj-vision.gguf"});
}

TEST_F(PrepareImageModelTest, UnreadableFullFileIsKeptAndNothingIsWritten) {
    // Right size but all 'x' bytes, so it is not a readable GGUF file; the error names it, and it
    // stays as the folder's only entry.
    test::writeFile(full(), std::string(full_.size(), 'x'));

    try {
        downloader().prepareImageModel(record());
        FAIL() << "expected an error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "Can't read mmproj-full.gguf");
    }
    EXPECT_EQ(modelFolder(), std::vector<std::string>{"mmproj-full.gguf"});
}

}  // namespace
}  // namespace quillark
