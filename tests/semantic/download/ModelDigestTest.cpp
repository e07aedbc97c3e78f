/*
 * Checks how ModelDownloader establishes and enforces SHA-256 digests, starting with LfsPointer
 * parsing on its own. The rest are downloads through a CurlHttpClient from a ModelHost test server
 * whose record, content and replies each test reshapes. They cover resumed, stopped and removed
 * downloads, disk usage, and a trimmed vision projector accepted by its size and form. Every
 * fixture test works in a fresh temporary Models folder against a host serving 200000 seeded
 * random bytes as model.gguf. The helpers turn an EmbedError into its message and a folder into a
 * sorted name list, so outcomes compare as plain values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "genmodel/ProjectorWriter.h"
#include "genmodel/TextModelWriter.h"
#include "platform/HttpError.h"
#include "platform/Sha256.h"
#include "platform/linux/system/CurlHttpClient.h"
#include "semantic/EmbedError.h"
#include "semantic/LfsPointer.h"
#include "semantic/ModelDownloader.h"
#include "semantic/VisionOnlyProjector.h"
#include "semantic/download/FileBytes.h"
#include "semantic/download/ModelHost.h"
#include "support/TempDir.h"

// Where the expected digests come from in a build that was not given them: the
// model host's Git LFS pointer of each downloaded file, remembered for resumed
// downloads, and the form of the trimmed file.

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::lfsPointerText;
using test::ModelHost;
using test::ServerReply;

// 64 lower-case hex characters, the length of a SHA-256 hex digest; the cases below vary its case,
// its length and the hash name.
const std::string kOid(64, 'a');

// Seeded mt19937 output is masked to its low byte, so a seed always yields the same bytes and
// different seeds give different files of equal size.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// Iteration errors, including a missing folder, just end the list, so an absent folder and an
// empty one both compare equal to {}.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Only EmbedError is turned into its message; any other exception, such as HttpError, passes
// through to the test.
std::optional<std::string> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EmbedError& e) {
        return e.message();
    }
    return std::nullopt;
}

struct PointerCase {
    const char* name;
    std::string text;
    std::optional<LfsPointer> expected;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const PointerCase& c, std::ostream* out) {
    *out << c.name;
}

// Two rejected cases append a second size or oid line to an otherwise valid pointer rather than
// editing it.
const PointerCase kPointerCases[] = {
    {"Plain", lfsPointerText(kOid, 42), LfsPointer{kOid, 42}},
    {"WithExtension",
     "version https://git-lfs.github.com/spec/v1\next-0-foo sha256:" + kOid +
         "\noid sha256:" + kOid + "\nsize 7\n",
     LfsPointer{kOid, 7}},
    {"UpperCaseDigest", lfsPointerText(std::string(64, 'A'), 42), std::nullopt},
    {"ShortDigest", lfsPointerText(std::string(63, 'a'), 42), std::nullopt},
    {"OtherHash", "version https://git-lfs.github.com/spec/v1\noid sha1:" + kOid + "\nsize 1\n",
     std::nullopt},
    {"NoVersion", "oid sha256:" + kOid + "\nsize 1\n", std::nullopt},
    {"NoSize", "version https://git-lfs.github.com/spec/v1\noid sha256:" + kOid + "\n",
     std::nullopt},
    {"NegativeSize", lfsPointerText(kOid, 1) + "size -1\n", std::nullopt},
    {"SizeNotANumber",
     "version https://git-lfs.github.com/spec/v1\noid sha256:" + kOid + "\nsize 12x\n",
     std::nullopt},
    {"TwoDigests", lfsPointerText(kOid, 1) + "oid sha256:" + std::string(64, 'b') + "\n",
     std::nullopt},
    {"TheFileItself", "GGUF\x03\0\0\0", std::nullopt},
    {"Empty", "", std::nullopt},
};

class LfsPointerParseTest : public ::testing::TestWithParam<PointerCase> {};

// A case passes only if acceptance matches and, when the text is accepted, both digest and size
// equal the expected ones.
TEST_P(LfsPointerParseTest, ReadsOnlyWellFormedPointers) {
    const auto pointer = LfsPointer::parse(GetParam().text);
    ASSERT_EQ(pointer.has_value(), GetParam().expected.has_value());
    if (pointer) {
        EXPECT_EQ(pointer->sha256, GetParam().expected->sha256);
        EXPECT_EQ(pointer->size, GetParam().expected->size);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LfsPointerParseTest, ::testing::ValuesIn(kPointerCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ModelDigestTest : public ::testing::Test {
  protected:
    // The content is fixed by seed 5, so every test starts from the same 200000 bytes on the host.
    ModelDigestTest() : content_(randomBytes(200'000, 5)) { host_.add("model.gguf", content_); }

    // Options come by value, so the forced 20-second idle timeout never touches the caller's copy;
    // each call makes a new downloader over the same folder and client, as a later start would.
    ModelDownloader downloader(ModelDownloader::Options options = {}) const {
        options.idleTimeout = std::chrono::seconds(20);
        return ModelDownloader(models(), client_, options);
    }
    // The fixture never creates this folder; the tests and the downloads do.
    fs::path models() const { return temp_.path() / "Models"; }
    fs::path target() const { return models() / "model.gguf"; }
    ModelFile file() const { return host_.file("model.gguf"); }

    const std::string content_;
    test::TempDir temp_;
    ModelHost host_;
    std::shared_ptr<HttpClient> client_ = std::make_shared<CurlHttpClient>();
};

// One download by a build without digests against one behaviour of the host.
struct HostCase {
    const char* name;
    // Reshapes the host before the download; it gets the served content so it can build records
    // that agree or disagree with it.
    std::function<void(ModelHost&, const std::string& content)> host;
    std::optional<std::string> error;
    // How many times the file's bytes are requested: 0 where the host's record alone rejects the
    // file.
    std::size_t contentRequests;
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kUnverified = "model.gguf can't be verified: ";

const HostCase kHostCases[] = {
    {"PointerGivesTheDigest", [](ModelHost&, const std::string&) {}, std::nullopt, 1},
    {"PointerSizeDiffersFromTheFile",
     [](ModelHost& h, const std::string& c) {
         // Correct digest but a size one byte too large: the file is rejected before any content
         // is fetched.
         h.setPointer("model.gguf", lfsPointerText(Sha256::hexDigestOf(c), c.size() + 1));
     },
     "model.gguf failed verification; it will download again", 0},
    {"PointerWithMalformedDigest",
     [](ModelHost& h, const std::string& c) {
         h.setPointer("model.gguf", lfsPointerText(std::string(64, 'G'), c.size()));
     },
     kUnverified + "the model host's record of it is malformed", 0},
    {"AnswerTooLongForAPointer",
     [](ModelHost& h, const std::string& c) {
         // A valid pointer followed by 2000 newlines is refused as malformed even though it starts
         // well.
         h.setPointer("model.gguf", test::lfsPointerOf(c) + std::string(2000, '\n'));
     },
     kUnverified + "the model host's record of it is malformed", 0},
    {"FileDoesNotMatchItsPointer",
     [](ModelHost& h, const std::string& c) {
         // Same size, other bytes: the file is fetched once, then the digest check fails.
         h.setContent("model.gguf", randomBytes(c.size(), 6));
     },
     "model.gguf failed verification; it will download again", 1},
    {"HostServesNoPointer",
     [](ModelHost& h, const std::string&) { h.setPointer("model.gguf", {}); },
     kUnverified + "the model host has no record of it (HTTP 404)", 0},
};

class HostCaseTest : public ModelDigestTest, public ::testing::WithParamInterface<HostCase> {};

// A failure must leave the Models folder empty, with no .part or .sha256 file; success leaves only
// the installed file holding the host's bytes.
TEST_P(HostCaseTest, InstallsOnlyWhatTheHostsRecordVerifies) {
    GetParam().host(host_, content_);

    // The inner expectation runs only when download returns instead of throwing.
    const auto error = errorOf([&] { EXPECT_EQ(downloader().download(file(), {}), target()); });

    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(host_.contentRequests("model.gguf"), GetParam().contentRequests);
    if (error) {
        EXPECT_EQ(namesIn(models()), std::vector<std::string>{}) << "nothing unverified stays";
    } else {
        EXPECT_EQ(test::readFile(target()), content_);
        EXPECT_EQ(namesIn(models()), std::vector<std::string>{"model.gguf"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostCaseTest, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelDigestTest, HostThatDoesNotAnswerFailsWithoutInstalling) {
    // The host is destroyed at the end of the block, so the file's URL names a port that nothing
    // listens on any more.
    ModelFile unreachable;
    {
        ModelHost gone;
        gone.add("model.gguf", content_);
        unreachable = gone.file("model.gguf");
    }

    const auto error = errorOf([&] { downloader().download(unreachable, {}); });

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No network to fetch the model");
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(ModelDigestTest, ResumedDownloadIsCheckedAgainstTheRememberedDigest) {
    std::atomic<bool> dropped = false;
    host_.setContentHook([&](ServerReply& reply) {
        // exchange makes only the first content reply stop at 80000 bytes; later replies are
        // whole.
        if (!dropped.exchange(true)) {
            reply.dropAfter = 80'000;
        }
    });
    EXPECT_THROW(downloader().download(file(), {}), HttpError);
    // The failed transfer keeps its partial bytes and the digest it was started with, for the
    // resume.
    EXPECT_EQ(namesIn(models()),
              (std::vector<std::string>{"model.gguf.part", "model.gguf.sha256"}));

    // The host's record is gone now: the resume needs none.
    host_.setPointer("model.gguf", {});
    EXPECT_EQ(downloader().download(file(), {}), target());

    // The last request continues from the 80000 bytes already kept.
    EXPECT_EQ(host_.requests().back().header("range"), "bytes=80000-");
    EXPECT_EQ(test::readFile(target()), content_);
    EXPECT_EQ(namesIn(models()), std::vector<std::string>{"model.gguf"});
}

TEST_F(ModelDigestTest, RememberedDigestThatFailsIsForgottenWithThePart) {
    fs::create_directories(models());
    // A leftover part of 1000 real bytes is paired with a remembered digest that the content can't
    // match.
    test::writeFile(models() / "model.gguf.part", content_.substr(0, 1000));
    test::writeFile(models() / "model.gguf.sha256", std::string(64, 'b') + "\n");

    EXPECT_EQ(errorOf([&] { downloader().download(file(), {}); }),
              "model.gguf failed verification; it will download again");
    // Both the part and the remembered digest are removed, so the next attempt starts over.
    EXPECT_EQ(namesIn(models()), std::vector<std::string>{});

    EXPECT_EQ(downloader().download(file(), {}), target()) << "the host's record is asked again";
    EXPECT_EQ(test::readFile(target()), content_);
}

TEST_F(ModelDigestTest, BuildDigestIsUsedWithoutAskingTheHost) {
    ModelFile pinned = file();
    pinned.sha256 = Sha256::hexDigestOf(content_);
    host_.setPointer("model.gguf", {});

    EXPECT_EQ(downloader().download(pinned, {}), target());
    // A single request, the content itself: the host's record is never asked for.
    EXPECT_EQ(host_.requests().size(), 1u);
}

TEST_F(ModelDigestTest, StoppedDownloadWritesNothingIntoAnEmptiedFolder) {
    // Every content reply sends 50000 bytes and then holds the connection silent.
    host_.setContentHook([](ServerReply& reply) { reply.stallAfter = 50'000; });
    const ModelDownloader models = downloader();
    std::stop_source stop;
    auto running = std::async(std::launch::async,
                              [&] { return models.download(file(), {}, stop.get_token()); });
    ASSERT_TRUE(host_.server().waitForStalls(1, std::chrono::seconds(60)));

    // What a deletion does: stop the downloads, then empty the folder.
    stop.request_stop();
    models.removeEverything();
    // The stalled replies are let go only after the folder was emptied, so the download ends while
    // the folder is already empty.
    host_.server().releaseStalls();

    EXPECT_THROW(running.get(), HttpError);
    EXPECT_EQ(namesIn(this->models()), std::vector<std::string>{});
    EXPECT_EQ(models.diskUsage(), 0);

    // A token stopped before the call makes download throw HttpError without writing anything.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(models.download(file(), {}, stopped.get_token()), HttpError);
    EXPECT_EQ(namesIn(this->models()), std::vector<std::string>{});
}

TEST_F(ModelDigestTest, DiskUsageCountsUnfinishedDownloads) {
    EXPECT_EQ(downloader().diskUsage(), 0) << "no folder yet";
    fs::create_directories(models());
    test::writeFile(models() / "a.gguf", std::string(10, 'x'));
    test::writeFile(models() / "b.gguf.part", std::string(7, 'x'));

    // 10 finished bytes plus 7 bytes of a .part file make 17.
    EXPECT_EQ(downloader().diskUsage(), 17);
    downloader().removeEverything();
    EXPECT_EQ(namesIn(models()), std::vector<std::string>{});
}

// The published vision encoder is served; the build knows no digest of the
// trimmed file, only its size.
class TrimWithoutDigestTest : public ModelDigestTest {
  protected:
    // Writes two Q8_0 projectors, one with an audio encoder and one without, and serves the first.
    // The trimmed file is described only by its name, the same URL and the second file's size,
    // with its two string fields left empty.
    TrimWithoutDigestTest() {
        genmodel::ProjectorOptions options;
        options.type = GGML_TYPE_Q8_0;
        options.fakeAudio = true;
        genmodel::writeProjector((temp_.path() / "full").string(), options);
        options.fakeAudio = false;
        genmodel::writeProjector((temp_.path() / "plain").string(), options);
        full_ = test::readFile(temp_.path() / "full");
        plain_ = test::readFile(temp_.path() / "plain");
        host_.add("mmproj-full.gguf", full_);
        options_.visionProjector = host_.file("mmproj-full.gguf");
        options_.trimmedVisionProjector = {"mmproj-vision.gguf", options_.visionProjector.url,
                                           static_cast<std::int64_t>(plain_.size()), "", ""};
    }
    fs::path trimmed() const { return models() / "mmproj-vision.gguf"; }

    std::string full_;
    std::string plain_;
    ModelDownloader::Options options_;
};

TEST_F(TrimWithoutDigestTest, TrimIsAcceptedByItsFormAndItsDigestRemembered) {
    // The trimmed file must equal the audio-free projector byte for byte, with its digest
    // remembered beside it and the full download no longer present.
    EXPECT_EQ(downloader(options_).prepareImageModel({}), trimmed());

    EXPECT_EQ(test::readFile(trimmed()), plain_);
    EXPECT_EQ(namesIn(models()),
              (std::vector<std::string>{"mmproj-vision.gguf", "mmproj-vision.gguf.sha256"}));
    EXPECT_EQ(test::readFile(models() / "mmproj-vision.gguf.sha256"),
              Sha256::hexDigestOf(plain_) + "\n");
    EXPECT_EQ(host_.contentRequests("mmproj-full.gguf"), 1u);

    // A later start finds it unchanged and takes it.
    EXPECT_EQ(downloader(options_).prepareImageModel({}), trimmed());
    // Still one fetch: the second start reused the trimmed file.
    EXPECT_EQ(host_.contentRequests("mmproj-full.gguf"), 1u);
}

TEST_F(TrimWithoutDigestTest, TrimThatChangedSinceItWasMadeIsMadeAgain) {
    ASSERT_EQ(downloader(options_).prepareImageModel({}), trimmed());
    std::string changed = plain_;
    // Flipping one middle byte keeps the size but changes the digest, so the file is made again
    // from a second download.
    changed[changed.size() / 2] ^= 0x5a;
    test::writeFile(trimmed(), changed);

    EXPECT_EQ(downloader(options_).prepareImageModel({}), trimmed());

    EXPECT_EQ(test::readFile(trimmed()), plain_);
    EXPECT_EQ(host_.contentRequests("mmproj-full.gguf"), 2u);
}

TEST_F(TrimWithoutDigestTest, TrimOfAnotherSizeIsRefusedAndTheFullFileKept) {
    // 32 bytes more than the trim produces: the call fails, the full projector stays and no
    // trimmed file is written.
    options_.trimmedVisionProjector.byteSize += 32;

    EXPECT_EQ(errorOf([&] { downloader(options_).prepareImageModel({}); }),
              "The vision encoder didn't strip as expected");
    EXPECT_EQ(namesIn(models()), std::vector<std::string>{"mmproj-full.gguf"});
}

TEST_F(TrimWithoutDigestTest, OnlyAVisionProjectorWithoutAudioPasses) {
    genmodel::writeTextModel((temp_.path() / "text").string(), {});
    // The audio-free projector cut by 64 bytes, random bytes of the same length, a text model and
    // a missing path must all be refused.
    const std::string truncated = plain_.substr(0, plain_.size() - 64);
    test::writeFile(temp_.path() / "truncated", truncated);
    test::writeFile(temp_.path() / "garbage", randomBytes(plain_.size(), 9));

    EXPECT_TRUE(isVisionOnlyProjector(temp_.path() / "plain"));
    EXPECT_FALSE(isVisionOnlyProjector(temp_.path() / "full")) << "audio encoder";
    EXPECT_FALSE(isVisionOnlyProjector(temp_.path() / "truncated"));
    EXPECT_FALSE(isVisionOnlyProjector(temp_.path() / "text"));
    EXPECT_FALSE(isVisionOnlyProjector(temp_.path() / "garbage"));
    EXPECT_FALSE(isVisionOnlyProjector(temp_.path() / "missing"));
}

}  // namespace
}  // namespace quillark
