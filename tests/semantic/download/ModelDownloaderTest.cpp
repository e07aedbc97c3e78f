/*
 * Drives ModelDownloader against a loopback HTTP server in a temporary folder and checks what each
 * call leaves behind: the installed file, the ".part" file, the requests sent and the progress
 * reported. The fixture holds 300,000 seeded random bytes as the expected content, a server whose
 * handler can be swapped during a test, and helpers for the folder paths. A table of DownloadCase
 * rows runs through one parameterised test, while separate tests cover dropped, stalled,
 * cancelled, redirected and endless transfers and failures to create the folder or install the
 * file. Each download call builds a fresh downloader over the same Models folder, so a second call
 * sees whatever the first left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpError.h"
#include "platform/Sha256.h"
#include "platform/linux/system/CurlHttpClient.h"
#include "semantic/EmbedError.h"
#include "semantic/ModelDownloader.h"
#include "semantic/Sha256OfFile.h"
#include "semantic/download/FileBytes.h"
#include "semantic/download/LoopbackHttpServer.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::serveContent;
using test::ServerReply;

// Every case is measured against this size: a 120,000-byte part is 0.4 of it, a drop at 100,000
// bytes is one third, and a stall at 60,000 bytes is 0.2.
constexpr std::size_t kFileSize = 300'000;
// The error text expected whenever downloaded or found bytes have the wrong size or digest.
const char* const kVerificationFailed = "model.gguf failed verification; it will download again";

// The same seed gives the same bytes, so the fixture's content is reproducible from seed 7, and
// other seeds give bytes of a chosen length that do not match its digest.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // Only the low eight bits of each generator output are kept, giving one byte per draw.
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// Records every progress report, from whichever thread it comes.
struct ProgressLog {
    std::mutex mutex;
    std::vector<double> fractions;
    // An optional extra hook that lets a test act on a report as it arrives, such as resolving a
    // promise or sampling the part size.
    std::function<void(double)> also;

    // The callback captures this log by pointer, so the log must outlive every download that
    // reports to it.
    ModelDownloader::Progress callback() {
        return [this](double fraction) {
            {
                std::lock_guard lock(mutex);
                fractions.push_back(fraction);
            }
            // The hook runs after the lock is released, so a hook that calls all() does not
            // deadlock on the non-recursive mutex.
            if (also) {
                also(fraction);
            }
        };
    }
    // Returns a copy taken under the lock, so reports arriving later do not change what the caller
    // reads.
    std::vector<double> all() {
        std::lock_guard lock(mutex);
        return fractions;
    }
};

class ModelDownloaderTest : public ::testing::Test {
  protected:
    // server_ is declared last, so it is built after, and destroyed before, the content and
    // default handler it calls into.
    ModelDownloaderTest()
        : content_(randomBytes(kFileSize, 7)),
          server_([this](const ReceivedRequest& request) { return handle(request); }) {}

    // Runs on the server's thread for each request; the lock pairs with serve() so a handler swap
    // never overlaps a request being answered.
    ServerReply handle(const ReceivedRequest& request) {
        std::lock_guard lock(handlerMutex_);
        return reply_(request);
    }
    // Replaces the handler for later requests; tests call it before starting a download.
    void serve(std::function<ServerReply(const ReceivedRequest&)> reply) {
        std::lock_guard lock(handlerMutex_);
        reply_ = std::move(reply);
    }

    // The file the downloader should produce: its size and SHA-256 come from content_, and the
    // empty last field leaves no pointer address.
    ModelFile file() const {
        return ModelFile{"model.gguf", server_.url("/model.gguf"),
                         static_cast<std::int64_t>(content_.size()), Sha256::hexDigestOf(content_),
                         ""};
    }
    // The 20-second default only bounds a hung test; the stall test lowers it to one second and
    // the cancellation test raises it to five minutes.
    ModelDownloader downloader(std::chrono::milliseconds idleTimeout = std::chrono::seconds(20)) {
        ModelDownloader::Options options;
        options.idleTimeout = idleTimeout;
        return ModelDownloader(models(), client_, options);
    }
    fs::path models() const { return temp_.path() / "Models"; }
    fs::path target() const { return models() / "model.gguf"; }
    fs::path part() const { return models() / "model.gguf.part"; }
    // Tells an absent part (nullopt) from an empty one (0); the redirect test expects an empty
    // part to exist.
    std::optional<std::size_t> partSize() const {
        return fs::exists(part()) ? std::optional<std::size_t>(fs::file_size(part()))
                                  : std::nullopt;
    }

    const std::string content_;
    test::TempDir temp_;
    std::shared_ptr<HttpClient> client_ = std::make_shared<CurlHttpClient>();
    std::mutex handlerMutex_;
    // By default every request is answered with content_, honouring any Range header.
    std::function<ServerReply(const ReceivedRequest&)> reply_ = [this](const ReceivedRequest& r) {
        return serveContent(content_, r);
    };
    LoopbackHttpServer server_;
};

// One download call from a prepared folder against one server behaviour.
struct DownloadCase {
    const char* name;
    // Bytes already in the ".part" file (none when empty optional).
    std::function<std::optional<std::string>(const std::string& content)> part;
    // Bytes already under the final name.
    std::function<std::optional<std::string>(const std::string& content)> target;
    // Answers each request given the case's content; the test installs it through serve().
    std::function<ServerReply(const ReceivedRequest&, const std::string& content)> server;
    // Expected outcome: no error means the file is installed with `content`.
    std::optional<std::string> error;
    // The exact number of requests the server must see; 0 when the folder's contents alone decide
    // the outcome.
    std::size_t requests;
    std::optional<std::string> range;  // of the first request
    // Size of the ".part" file afterwards; nullopt means it must be gone.
    std::optional<std::size_t> partAfter;
    // Bounds of the first progress report, where it matters.
    std::optional<std::pair<double, double>> firstProgress = std::nullopt;
    // The file found under the final name is returned as it is, unread and unreported.
    bool keepsTarget = false;
};

// Lets gtest print a failing case by its name rather than by its fields.
void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

// Table helpers: none writes nothing, and prefix(n) writes the first n bytes of the content.
auto none = [](const std::string&) { return std::optional<std::string>(); };
auto prefix(std::size_t n) {
    return [n](const std::string& c) { return std::optional<std::string>(c.substr(0, n)); };
}
// honour serves the real content with ranges; status(code) answers every request with that code
// and a short body.
auto honour = [](const ReceivedRequest& r, const std::string& c) { return serveContent(c, r); };
auto status(int code) {
    return [code](const ReceivedRequest&, const std::string&) {
        ServerReply reply;
        reply.status = code;
        reply.body = "no";
        return reply;
    };
}
std::string failedWith(int code) {
    return "Model download failed (HTTP " + std::to_string(code) + ")";
}

// Row order: name, part, target, server, error, request count, Range header, part size after, then
// optional first-progress bounds and keepsTarget. In ResumesFromPart the 120,000-byte part makes
// the request ask for "bytes=120000-" and the first report fall between 0.4 and 0.5; when the
// server ignores the range, the download restarts from zero and the first report stays below 0.4.
const DownloadCase kCases[] = {
    {"FreshDownload", none, none, honour, std::nullopt, 1, "bytes=0-", std::nullopt},
    {"ResumesFromPart", prefix(120'000), none, honour, std::nullopt, 1, "bytes=120000-",
     std::nullopt, std::pair(0.4, 0.5)},
    {"ServerIgnoringRangeStartsOver", prefix(120'000), none,
     [](const ReceivedRequest& r, const std::string& c) { return serveContent(c, r, false); },
     std::nullopt, 1, "bytes=120000-", std::nullopt, std::pair(0.0, 0.4)},
    {"NotFoundKeepsPart", prefix(1000), none, status(404), failedWith(404), 1, "bytes=1000-", 1000},
    {"RangeNotSatisfiableKeepsPart", prefix(1000), none, status(416), failedWith(416), 1,
     "bytes=1000-", 1000},
    {"ServerErrorKeepsPart", prefix(1000), none, status(500), failedWith(500), 1, "bytes=1000-",
     1000},
    {"DigestMismatchDeletesPart", none, none,
     [](const ReceivedRequest& r, const std::string& c) {
         // Right length, wrong bytes: only the digest check catches this, and the part is deleted
         // afterwards.
         return serveContent(randomBytes(c.size(), 99), r);
     },
     kVerificationFailed, 1, "bytes=0-", std::nullopt},
    {"ShorterFileFailsVerification", none, none,
     [](const ReceivedRequest& r, const std::string& c) {
         // 299,990 bytes, ten short of the expected size, so the transfer ends early and fails
         // verification.
         return serveContent(c.substr(0, c.size() - 10), r);
     },
     kVerificationFailed, 1, "bytes=0-", std::nullopt},
    {"LongerFileFailsVerification", none, none,
     [](const ReceivedRequest& r, const std::string& c) { return serveContent(c + "tail", r); },
     kVerificationFailed, 1, "bytes=0-", std::nullopt},
    {"FollowsRedirect", none, none,
     [](const ReceivedRequest& r, const std::string& c) {
         // The first request is redirected to another path on the same server, so two requests
         // arrive.
         if (r.target == "/model.gguf") {
             ServerReply reply;
             reply.status = 302;
             reply.headers.emplace_back("Location", "/cdn/model.gguf");
             return reply;
         }
         return serveContent(c, r);
     },
     std::nullopt, 2, "bytes=0-", std::nullopt},
    {"CompletePartIsVerifiedWithoutRequest", [](const std::string& c) { return std::optional(c); },
     none, honour, std::nullopt, 0, std::nullopt, std::nullopt},
    {"CompletePartWithWrongDigestIsDeleted",
     [](const std::string& c) { return std::optional(randomBytes(c.size(), 3)); }, none, honour,
     kVerificationFailed, 0, std::nullopt, std::nullopt},
    {"OverlongPartIsDeletedWithoutRequest",
     [](const std::string& c) { return std::optional(c + "x"); }, none, honour, kVerificationFailed,
     0, std::nullopt, std::nullopt},
    {"TargetOfWrongSizeIsReplaced", none,
     [](const std::string&) { return std::optional<std::string>("old"); }, honour, std::nullopt, 1,
     "bytes=0-", std::nullopt},
    {"TargetOfRightSizeIsReturnedWithoutRequest", none,
     [](const std::string& c) { return std::optional(randomBytes(c.size(), 11)); }, honour,
     std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt, true},
};

class DownloadCaseTest : public ModelDownloaderTest,
                         public ::testing::WithParamInterface<DownloadCase> {};

// Prepares the folder, runs one download, then checks the error, requests, part file, progress and
// final file against the row.
TEST_P(DownloadCaseTest, EndsInTheExpectedState) {
    const DownloadCase& c = GetParam();
    if (auto bytes = c.part(content_)) {
        test::writeFile(part(), *bytes);
    }
    // Kept so that a keepsTarget case can check the found file is left byte for byte as it was.
    const std::optional<std::string> targetBefore = c.target(content_);
    if (targetBefore) {
        test::writeFile(target(), *targetBefore);
    }
    // Captures the row by reference; the row lives in kCases for the whole run.
    serve([&](const ReceivedRequest& r) { return c.server(r, content_); });
    ProgressLog progress;

    std::optional<std::string> error;
    try {
        // The return value is compared only when no EmbedError escapes; any other exception type
        // fails the test.
        EXPECT_EQ(downloader().download(file(), progress.callback()), target());
    } catch (const EmbedError& e) {
        error = e.message();
    }

    EXPECT_EQ(error, c.error);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), c.requests);
    if (c.range) {
        // After a redirect the last request is the redirected one, and it must ask for the same
        // range as the first.
        EXPECT_EQ(requests.back().header("range"), c.range) << "the range follows redirects";
    }
    EXPECT_EQ(partSize(), c.partAfter);
    const auto fractions = progress.all();
    // Every report must be at most 1.0, and no report may be lower than the one before it.
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        EXPECT_LE(fractions[i], 1.0);
        if (i > 0) {
            // The last chunk may report 1.0 just before the final 1.0.
            EXPECT_GE(fractions[i], fractions[i - 1]);
        }
    }
    if (c.firstProgress) {
        ASSERT_FALSE(fractions.empty());
        EXPECT_GT(fractions.front(), c.firstProgress->first);
        EXPECT_LT(fractions.front(), c.firstProgress->second);
    }
    // Three end states: the found target kept with no progress at all, the real content installed
    // with a final report of exactly 1.0, or nothing under the final name.
    if (c.keepsTarget) {
        EXPECT_EQ(test::readFile(target()), targetBefore) << "found files are not hashed";
        EXPECT_TRUE(fractions.empty());
    } else if (!c.error) {
        EXPECT_EQ(test::readFile(target()), content_);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.back(), 1.0);
    } else {
        EXPECT_FALSE(fs::exists(target()));
    }
}

// Each row's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With an empty digest and no pointer address, the downloader must refuse before creating a part
// or sending a request.
TEST_F(ModelDownloaderTest, FileWithoutDigestOrRecordOfItIsNeverFetched) {
    ModelFile unverifiable = file();
    unverifiable.sha256.clear();

    try {
        downloader().download(unverifiable, {});
        FAIL() << "expected an error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(),
                  "model.gguf can't be verified: this build has no SHA-256 digest for it");
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ModelDownloaderTest, ModelsFolderThatCannotBeMadeFailsBeforeAnyRequest) {
    // A plain file where the Models folder should be makes folder creation fail.
    test::writeFile(models(), "a plain file");

    EXPECT_THROW(downloader().download(file(), {}), fs::filesystem_error);

    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(test::readFile(models()), "a plain file");
}

TEST_F(ModelDownloaderTest, FailedMoveIntoPlaceKeepsTheCompletePartForTheNextCall) {
    // A non-empty directory at the target path makes the final move fail after the part has been
    // fully downloaded and verified.
    fs::create_directories(target() / "in the way");

    EXPECT_THROW(downloader().download(file(), {}), fs::filesystem_error);
    EXPECT_EQ(test::readFile(part()), content_);

    fs::remove_all(target());
    // With the obstacle removed, the complete part is installed without another request, so the
    // total stays at one.
    EXPECT_EQ(downloader().download(file(), {}), target());
    EXPECT_EQ(server_.requests().size(), 1u) << "the verified bytes are not fetched again";
    EXPECT_EQ(test::readFile(target()), content_);
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ModelDownloaderTest, DroppedConnectionKeepsBytesAndNextCallResumes) {
    // Atomic because the handler runs on the server's thread; only the first reply is cut off, at
    // 100,000 bytes.
    std::atomic<int> calls = 0;
    serve([&](const ReceivedRequest& r) {
        ServerReply reply = serveContent(content_, r);
        if (calls++ == 0) {
            reply.dropAfter = 100'000;
        }
        return reply;
    });

    EXPECT_THROW(downloader().download(file(), {}), HttpError);
    EXPECT_EQ(partSize(), 100'000u);

    EXPECT_EQ(downloader().download(file(), {}), target());
    // The 100,000 bytes kept from the first call make the second request start there.
    EXPECT_EQ(server_.requests().back().header("range"), "bytes=100000-");
    EXPECT_EQ(test::readFile(target()), content_);
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ModelDownloaderTest, RedirectAwayFromHttpIsNotFollowed) {
    test::TempDir elsewhere;
    test::writeFile(elsewhere.path() / "secret", content_);
    serve([&](const ReceivedRequest&) {
        ServerReply reply;
        reply.status = 302;
        reply.headers.emplace_back("Location", "file://" + (elsewhere.path() / "secret").string());
        return reply;
    });

    EXPECT_THROW(downloader().download(file(), {}), HttpError);
    EXPECT_EQ(partSize(), 0u);
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(ModelDownloaderTest, StalledServerTimesOutAndKeepsBytes) {
    serve([&](const ReceivedRequest& r) {
        ServerReply reply = serveContent(content_, r);
        // Every reply pauses after 50,000 bytes; with a one-second idle timeout the transfer gives
        // up and keeps those bytes.
        reply.stallAfter = 50'000;
        return reply;
    });

    try {
        downloader(std::chrono::seconds(1)).download(file(), {});
        FAIL() << "expected a timeout";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::timedOut);
        EXPECT_STREQ(e.what(), "The download timed out");
    }
    EXPECT_EQ(partSize(), 50'000u);
    EXPECT_FALSE(fs::exists(target()));
    // Lets the held reply go before the fixture is torn down.
    server_.releaseStalls();
}

TEST_F(ModelDownloaderTest, CancellationEndsTheTransferAndNextCallResumes) {
    std::atomic<int> calls = 0;
    serve([&](const ReceivedRequest& r) {
        ServerReply reply = serveContent(content_, r);
        if (calls++ == 0) {
            // 60,000 bytes is 0.2 of the file, so a report of at least 0.2 below means every byte
            // before the stall has arrived.
            reply.stallAfter = 60'000;
        }
        return reply;
    });
    std::promise<void> stalledBytesArrived;
    std::once_flag once;
    ProgressLog progress;
    progress.also = [&](double fraction) {
        if (fraction >= 0.2) {
            // call_once is needed because later reports also pass 0.2, and a second set_value on
            // the promise would throw.
            std::call_once(once, [&] { stalledBytesArrived.set_value(); });
        }
    };
    std::stop_source stop;

    // A long idle timeout: only the cancellation can end this transfer.
    auto running = std::async(std::launch::async, [&] {
        return downloader(std::chrono::minutes(5))
            .download(file(), progress.callback(), stop.get_token());
    });
    const auto arrived = stalledBytesArrived.get_future().wait_for(std::chrono::seconds(60));
    // Stop is requested before the assertion, so the task ends even if the wait timed out;
    // otherwise the future's destructor would sit out the five-minute idle timeout.
    stop.request_stop();
    ASSERT_EQ(arrived, std::future_status::ready);

    try {
        running.get();
        FAIL() << "expected a cancellation";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::cancelled);
    }
    EXPECT_EQ(partSize(), 60'000u);

    EXPECT_EQ(downloader().download(file(), {}), target());
    // The 60,000 bytes kept after cancelling make the next call resume from there.
    EXPECT_EQ(server_.requests().back().header("range"), "bytes=60000-");
    EXPECT_EQ(test::readFile(target()), content_);
}

TEST_F(ModelDownloaderTest, EndlessServerIsCutOffAtTheExpectedSize) {
    serve([](const ReceivedRequest&) {
        ServerReply reply;
        // An endless body sets no length of its own, so the downloader must stop writing once it
        // reaches the expected size.
        reply.endless = true;
        return reply;
    });
    std::atomic<std::uintmax_t> largestPart = 0;
    ProgressLog progress;
    progress.also = [&](double) {
        // The error_code overload keeps file_size from throwing when no part exists at the moment
        // of a report.
        std::error_code ignored;
        largestPart = std::max<std::uintmax_t>(largestPart, fs::file_size(part(), ignored));
    };

    try {
        downloader().download(file(), progress.callback());
        FAIL() << "expected a verification failure";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), kVerificationFailed);
    }
    for (double fraction : progress.all()) {
        EXPECT_LE(fraction, 1.0);
    }
    // The part never grew beyond 300,000 bytes, and its mismatching bytes were deleted afterwards.
    EXPECT_LE(largestPart.load(), kFileSize);
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(target()));
}

TEST(Sha256OfFileTest, DigestsFileContents) {
    test::TempDir temp;
    const std::string bytes = randomBytes(5 * 1024 * 1024 + 3, 5);  // more than one read
    test::writeFile(temp.path() / "f", bytes);
    test::writeFile(temp.path() / "empty", "");

    EXPECT_EQ(sha256OfFile(temp.path() / "f"), Sha256::hexDigestOf(bytes));
    EXPECT_EQ(sha256OfFile(temp.path() / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing file throws std::system_error rather than yielding a digest.
    EXPECT_THROW(sha256OfFile(temp.path() / "missing"), std::system_error);
}

TEST(ModelFileTest, ConstantsDescribeThePinnedFiles) {
    const auto& text = ModelFile::textModel();
    EXPECT_EQ(text.name, "embeddinggemma-2-Q8_0.gguf");
    EXPECT_EQ(text.byteSize, 309'855'456);
    EXPECT_EQ(text.url,
              "https://huggingface.co/ggml-org/embeddinggemma-2-GGUF/resolve/"
              "bfcd298762cc34d0357ece5ebdd31791a3a374d8/embeddinggemma-2-Q8_0.gguf");
    EXPECT_EQ(text.pointerUrl,
              "https://huggingface.co/ggml-org/embeddinggemma-2-GGUF/raw/"
              "bfcd298762cc34d0357ece5ebdd31791a3a374d8/embeddinggemma-2-Q8_0.gguf");
    EXPECT_EQ(ModelFile::visionProjector().byteSize, 554'821'024);
    EXPECT_TRUE(ModelFile::trimmedVisionProjector().pointerUrl.empty()) << "never downloaded";
    EXPECT_EQ(ModelFile::trimmedVisionProjector().name, "mmproj-embeddinggemma-2-vision-Q8_0.gguf");
    EXPECT_EQ(ModelFile::trimmedVisionProjector().byteSize, 226'342'880);
    EXPECT_EQ(ModelFile::trimmedVisionProjector().url, ModelFile::visionProjector().url);
    for (const ModelFile* f :
         {&text, &ModelFile::visionProjector(), &ModelFile::trimmedVisionProjector()}) {
        // Each file either has no digest or has one that hasKnownDigest accepts.
        EXPECT_TRUE(f->sha256.empty() || f->hasKnownDigest()) << f->name;
    }
}

}  // namespace
}  // namespace quillark
