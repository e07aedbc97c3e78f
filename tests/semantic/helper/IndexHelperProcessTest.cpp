/*
 * Runs the executable's index-helper mode, and a fake helper, as child processes:
 * newline-separated JSON requests go to standard input, and each reply line on standard output is
 * decoded. Hand-built PNG, BMP and JPEG headers claim huge pictures with no pixels, and FIFOs,
 * directories and sparse files stand in for the inputs that must be refused before any image is
 * decoded. One test drives `IndexHelperProcess` in this process, with a codec that swaps the file
 * for a FIFO in the middle of a request, to show the work is done on the bytes that were checked.
 * The rest cover argument counts, malformed lines, running without a display, library output kept
 * out of the replies, retried model loads and overlong lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/TextImage.h"
#include "platform/linux/ocr/TesseractTextRecognizer.h"
#include "platform/linux/system/QtImageCodec.h"
#include "semantic/IndexHelperProcess.h"
#include "semantic/IndexHelperProtocol.h"
#include "semantic/helper/RunProcess.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using test::runProcess;
using test::TempDir;
using ::testing::HasSubstr;

// `getline` drops each '\n', and a final line feed adds no empty element, so "a\n\nb\n" gives "a",
// "" and "b"; empty output gives no lines.
std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::stringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One request line, as the helper reads it from its input.
std::string request(const std::string& op, const std::string& path) {
    return encodeRequest({op, path}) + "\n";
}

// The bitwise CRC-32 that PNG chunks carry: it starts with all bits set and inverts at the end.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is folded in only after shifting out a 1 bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes the low `bytes` bytes, most significant first: `bigEndian(100000, 4)` gives 00 01 86 A0,
// while with `bytes` 2 every bit above the low 16 is dropped.
std::string bigEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// The same bytes, least significant first: `littleEndian(0x0102, 2)` gives 02 01.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// The length field counts only `data`, while the CRC covers type and data; an empty IDAT is four
// zero bytes, "IDAT" and the CRC of "IDAT".
std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size()), 4) + type + data +
           bigEndian(crc32(type + data), 4);
}

// Headers of valid form claiming a picture of `side` x `side`, with no pixels.
std::string pngHeader(std::uint32_t side) {
    // A probe can read both dimensions from IHDR, but the IDAT chunk is empty, so there is nothing
    // to decode.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", bigEndian(side, 4) + bigEndian(side, 4) +
                                std::string("\x08\x02\x00\x00\x00", 5)) +
           pngChunk("IDAT", "") + pngChunk("IEND", "");
}

// A little-endian bitmap header giving `side` for both width and height, with no pixel data after
// it.
std::string bmpHeader(std::uint32_t side) {
    return "BM" + littleEndian(54, 4) + littleEndian(0, 4) + littleEndian(54, 4) +
           littleEndian(40, 4) + littleEndian(side, 4) + littleEndian(side, 4) +
           littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(0, 4) + littleEndian(0, 4) +
           littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(0, 4) + littleEndian(0, 4);
}

// JPEG sizes have 16 bits, and its reader takes at most 65500 a side.
std::string jpegHeader(std::uint32_t side) {
    // `bigEndian(side, 2)` keeps only 16 bits, so a side above 65535 would wrap; the test stays at
    // 65500.
    const std::string sof = std::string("\x08", 1) + bigEndian(side, 2) + bigEndian(side, 2) +
                            std::string("\x01\x01\x11\x00", 4);
    const std::string sos = std::string("\x01\x01\x00\x00\x3f\x00", 6);
    // Each segment's length is two more than its body, counting its own two bytes; the file ends
    // right after the scan header, with no scan data.
    return std::string("\xFF\xD8\xFF\xC0", 4) + bigEndian(2 + sof.size(), 2) + sof + "\xFF\xDA" +
           bigEndian(2 + sos.size(), 2) + sos + std::string("\xFF\xD9", 2);
}

// All the requests go to one helper process in order; the good picture, answered last, shows the
// refusals did not end it.
TEST(IndexHelperProcessTest, RefusesWhatIsNoRegularFileOrClaimsTooManyPixelsAtOnce) {
    TempDir dir;
    // The FIFO gets a ".png" name, so its extension cannot be what refuses it.
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    // 100000 a side claims 10^10 pixels in a file of a few dozen bytes.
    const std::string png = write("huge.png", pngHeader(100000));
    const std::string bmp = write("huge.bmp", bmpHeader(100000));
    const std::string jpeg = write("huge.jpg", jpegHeader(65500));
    const std::string fine = dir.file("fine.png");
    test::writeTextPng(fine, {"Still here"}, 400, 120);

    struct Case {
        std::string op;
        std::string path;
        std::string error;  // a part of the expected error
    };
    const std::vector<Case> cases = {
        {"ocr", fifo, "Not a regular file"},
        {"image", fifo, "Not a regular file"},
        {"ocr", dir.path().string(), "Not a regular file"},
        // Whatever the standard input is (a pipe in use, the test's input
        // file), it is not read as an image.
        {"ocr", "/dev/stdin", ""},
        {"image", "/dev/zero", "Not a regular file"},
        {"ocr", png, "too large (100000 x 100000 pixels)"},
        {"image", png, "too large (100000 x 100000 pixels)"},
        {"ocr", jpeg, "too large (65500 x 65500 pixels)"},
        // The reader itself refuses so large a bitmap header.
        {"ocr", bmp, "Can't read the image's size"},
    };
    // All the requests are joined into one input, so a single process answers them all.
    std::string input;
    for (const Case& c : cases) {
        input += request(c.op, c.path);
    }
    input += request("ocr", fine);
    const auto result =
        runProcess(QUILLARK_EXECUTABLE,
                   {"--index-helper", dir.file("text.gguf"), dir.file("vision.gguf")}, input);
    const auto lines = linesOf(result.output);
    // Exactly one reply per request.
    ASSERT_EQ(lines.size(), cases.size() + 1) << result.output;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto reply = decodeResponse(lines[i]);
        ASSERT_TRUE(reply.error.has_value()) << lines[i];
        // `HasSubstr("")` matches any text, so the /dev/stdin case checks only that an error came
        // back.
        EXPECT_THAT(*reply.error, HasSubstr(cases[i].error)) << cases[i].op << " " << cases[i].path;
    }
    EXPECT_EQ(decodeResponse(lines.back()).text, "Still here");
}

// A real picture followed by a sparse tail: the file claims its full size
// without taking the disk space.
std::string sizedPng(const TempDir& dir, const char* name, std::int64_t size) {
    // `resize_file` extends the picture past its real data: at-limit.png claims 50,000,000 bytes.
    const std::string path = dir.file(name);
    test::writeTextPng(path, {"Still here"}, 400, 120);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    return path;
}

TEST(IndexHelperProcessTest, RefusesFilesLargerThanACaptureStoresBeforeReadingThem) {
    TempDir dir;
    // Matches the numbers in the expected messages: exactly `limit` passes and `limit + 1` fails,
    // so a file of the limit's size is still accepted.
    const std::int64_t limit = 50'000'000;
    const std::string atLimit = sizedPng(dir, "at-limit.png", limit);
    const std::string overLimit = sizedPng(dir, "over-limit.png", limit + 1);
    // 3 << 30 is 3221225472 bytes, the number in the expected message.
    const std::string huge = sizedPng(dir, "huge.png", std::int64_t{3} << 30);

    struct Case {
        std::string op;
        std::string path;
        std::string error;  // empty: the request gets past the size check
    };
    const std::vector<Case> cases = {
        {"ocr", atLimit, ""},
        {"ocr", overLimit, "The image file is too large (50000001 bytes)"},
        {"ocr", huge, "The image file is too large (3221225472 bytes)"},
        // Refused before the model is even looked for.
        {"image", huge, "The image file is too large (3221225472 bytes)"},
        {"image", overLimit, "The image file is too large (50000001 bytes)"},
    };
    std::string input;
    for (const Case& c : cases) {
        input += request(c.op, c.path);
    }
    const auto result =
        runProcess(QUILLARK_EXECUTABLE,
                   {"--index-helper", dir.file("text.gguf"), dir.file("vision.gguf")}, input);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), cases.size()) << result.output;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto reply = decodeResponse(lines[i]);
        if (cases[i].error.empty()) {
            // Past the size check, the picture at the start of the file is still recognised,
            // despite the padding after it.
            EXPECT_EQ(reply.text, "Still here") << lines[i];
        } else {
            ASSERT_TRUE(reply.error.has_value()) << lines[i];
            EXPECT_EQ(*reply.error, cases[i].error);
        }
    }
    // Reading the 3 GB file would have taken that much memory; the one file
    // that was read is 50 MB.
    EXPECT_LT(result.peakResidentKilobytes, 400 * 1024);
}

// Checks pictures as the helper's own codec does, but while it looks at the
// header, the file is swapped for a FIFO: a name another program handed over
// can turn into anything between two opens.
class SwappingCodec final : public ImageCodec {
  public:
    // Forwards every call to a real `QtImageCodec`; only `probe` also renames the FIFO over
    // `path`, so any later open of that name gets the FIFO.
    SwappingCodec(std::string fifo, std::string path)
        : fifo_(std::move(fifo)), path_(std::move(path)) {}

    std::optional<Probe> probe(std::string_view bytes) const override {
        // `rename` moves `fifo_` away, so a second `probe` on the same instance would find no file
        // and throw `std::filesystem::filesystem_error`: one probe per instance.
        std::filesystem::rename(fifo_, path_);
        return real_.probe(bytes);
    }
    std::unique_ptr<Image> decodeFirstFrame(std::string_view bytes) const override {
        return real_.decodeFirstFrame(bytes);
    }
    std::unique_ptr<Image> thumbnail(const Image& image, int maxPixelSize) const override {
        return real_.thumbnail(image, maxPixelSize);
    }
    std::optional<std::string> encodePng(const Image& image) const override {
        return real_.encodePng(image);
    }

  private:
    QtImageCodec real_;
    std::string fifo_;
    std::string path_;
};

// Says how many bytes it was given, as the one number of its vector.
class ByteCountEmbedder final : public IndexHelperProcess::ImageEmbedder {
  public:
    // Returning the byte count lets the test compare it with the picture's file size and tell it
    // apart from the 13 bytes the FIFO would give.
    std::vector<float> embedImage(std::string_view image) override {
        return {static_cast<float>(image.size())};
    }
};

TEST(IndexHelperProcessTest, WorksOnTheBytesItCheckedWhenTheFileIsSwappedForAFifo) {
    TesseractTextRecognizer recognizer;
    // Both operations run, each in a directory of its own, since the swap consumes the FIFO.
    for (const std::string op : {"ocr", "image"}) {
        TempDir dir;
        const std::string path = dir.file("shot.png");
        test::writeTextPng(path, {"Still here"}, 400, 120);
        // The size is taken before the swap, while `path` is still the picture.
        const auto size = static_cast<float>(std::filesystem::file_size(path));
        const std::string fifo = dir.file("pipe");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Whoever opens the FIFO by name gets bytes that are no picture. The
        // writer opens it by a name of its own, which is never moved.
        const std::string writersName = dir.file("pipe-writer");
        // A hard link is a second name for the same FIFO; the rename moves only `fifo`, so the
        // writer can still open it.
        ASSERT_EQ(::link(fifo.c_str(), writersName.c_str()), 0);
        // `open` with `O_WRONLY` blocks until some reader opens the FIFO, then writes its 13
        // bytes.
        std::thread writer([&] {
            const int fd = ::open(writersName.c_str(), O_WRONLY);
            if (fd >= 0) {
                EXPECT_GT(::write(fd, "not a picture", 13), 0);
                ::close(fd);
            }
        });
        const SwappingCodec codec(fifo, path);
        // Built in this process, with a factory that ignores the model paths and the swapping
        // codec passed by pointer.
        IndexHelperProcess helper(
            "text.gguf", "vision.gguf", recognizer,
            [](const std::string&, const std::string&) {
                return std::make_unique<ByteCountEmbedder>();
            },
            &codec);
        // `handle` takes a request without its line feed and returns the encoded reply.
        const IndexHelperResponse reply = decodeResponse(helper.handle(encodeRequest({op, path})));
        // A writer still waiting for a reader is let go.
        const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(release);
        // No error, and the picture's own text or size, means the helper worked on bytes it had
        // read before the swap.
        EXPECT_FALSE(reply.error.has_value()) << op << ": " << reply.error.value_or("");
        if (op == "ocr") {
            EXPECT_EQ(reply.text, "Still here");
        } else {
            EXPECT_EQ(reply.vector, std::vector<float>{size});
        }
    }
}

// Zero, one or three paths: exit status 2 and no reply, even though a request was waiting on the
// input.
TEST(IndexHelperProcessTest, WrongArgumentCountExitsWithStatusTwoAndWritesNothing) {
    for (const std::vector<std::string>& paths : std::vector<std::vector<std::string>>{
             {}, {"model.gguf"}, {"a.gguf", "b.gguf", "c.gguf"}}) {
        std::vector<std::string> args{"--index-helper"};
        args.insert(args.end(), paths.begin(), paths.end());
        const auto result = runProcess(QUILLARK_EXECUTABLE, args, request("ocr", "/x.png"));
        EXPECT_EQ(result.exitStatus, 2) << paths.size() << " paths";
        EXPECT_EQ(result.output, "") << paths.size() << " paths";
    }
    // Two paths and an empty input: the helper ends with status 0 and writes nothing.
    const auto none = runProcess(QUILLARK_EXECUTABLE, {"--index-helper", "a", "b"}, "");
    EXPECT_EQ(none.exitStatus, 0);
    EXPECT_EQ(none.output, "");
}

// Eleven input lines, eleven replies. Index 8 is the "\r\n" line, 9 is "[1,2]" and 10 is the last
// request, which has no line feed.
TEST(IndexHelperProcessTest, AnswersEveryLineInOrderAndGoesOnAfterBadOnes) {
    TempDir dir;
    const std::string twoLines = dir.file("two lines.png");
    test::writeTextPng(twoLines, {"Meeting moved to Thursday", "Room 4B at 10 am"});
    const std::string blank = dir.file("blank.png");
    test::writeTextPng(blank, {}, 300, 200);

    const std::string input = request("ocr", twoLines) +  // recognised
                              request("OCR", twoLines) +  // op is case-sensitive
                              "\n" +                      // empty line
                              "this is not json\n" +      // not JSON
                              R"({"op":"ocr"})"
                              "\n" +                                  // no path
                              request("ocr", dir.file("gone.png")) +  // missing file
                              request("ocr", blank) +                 // no text is no error
                              request("image", twoLines) +            // no model files
                              "\r\n" +
                              "[1,2]\r\n" +                                 // CRLF lines
                              R"({"op":"ocr","path":")" + blank + R"("})";  // no final line feed
    const auto result = runProcess(
        QUILLARK_EXECUTABLE,
        {"--index-helper", dir.file("missing-text.gguf"), dir.file("missing-vision.gguf")}, input);
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 11u) << result.output;

    auto reply = [&](std::size_t i) { return decodeResponse(lines[i]); };
    // Recognised lines are joined with a single '\n'.
    EXPECT_EQ(reply(0).text, "Meeting moved to Thursday\nRoom 4B at 10 am");
    EXPECT_EQ(reply(1).error, "Unknown request OCR");
    for (std::size_t i : {2u, 3u, 4u, 5u, 7u, 8u, 9u}) {
        const auto r = reply(i);
        EXPECT_TRUE(r.error.has_value() && !r.error->empty()) << i << ": " << lines[i];
        EXPECT_FALSE(r.text.has_value() || r.vector.has_value()) << i;
    }
    EXPECT_EQ(reply(6).text, "");
    EXPECT_FALSE(reply(6).error.has_value());
    EXPECT_EQ(reply(10).text, "");
}

TEST(IndexHelperProcessTest, NeedsNoDisplay) {
    TempDir dir;
    const std::string image = dir.file("note.png");
    test::writeTextPng(image, {"No display here"}, 500, 120);
    // Whatever Qt could use to reach a display is gone from the environment.
    std::vector<std::pair<std::string, std::string>> saved;
    // These are unset in this test's own environment so the child inherits it without them, and
    // they are put back afterwards for the other tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name)) {
            saved.emplace_back(name, value);
        }
        ::unsetenv(name);
    }
    const auto result =
        runProcess(QUILLARK_EXECUTABLE, {"--index-helper", "a", "b"}, request("ocr", image));
    for (const auto& [name, value] : saved) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, R"({"text":"No display here"})"
                             "\n");
}

// A file of the fake helper's pictures, holding `word`.
std::string pictureFile(const TempDir& dir, const std::string& word) {
    // The fake recognizer gets the file's contents, so its reply repeats the word: "read
    // picture.png".
    const std::string path = dir.file(word);
    std::ofstream(path, std::ios::binary) << word;
    return path;
}

// The fake helper prints through `printf`, iostreams and raw writes to descriptor 1; every reply
// still decodes, and all of that output shows up on standard error.
TEST(IndexHelperProcessTest, LibraryOutputNeverReachesTheReplies) {
    TempDir dir;
    const std::string model = dir.file("model");
    std::ofstream(model) << "present";
    const std::string picture = pictureFile(dir, "picture.png");
    const std::string input = request("ocr", picture) + request("image", picture) +
                              request("ocr", pictureFile(dir, "fail"));
    const auto result = runProcess(FAKE_INDEX_HELPER, {"--index-helper", model, "vision"}, input);
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(decodeResponse(lines[0]).text, "read picture.png");
    EXPECT_EQ(decodeResponse(lines[1]).vector->size(), 512u);
    // The recognizer's exception becomes an error reply, and the next request would still be read.
    EXPECT_EQ(decodeResponse(lines[2]).error, "Can't read the image");
    EXPECT_THAT(result.errors, HasSubstr("printf chatter"));
    EXPECT_THAT(result.errors, HasSubstr("iostream chatter"));
    EXPECT_THAT(result.errors, HasSubstr("raw chatter"));
    EXPECT_THAT(result.errors, HasSubstr("embedding chatter"));
}

TEST(IndexHelperProcessTest, FailedModelLoadIsRetriedAndRecognitionKeepsWorking) {
    TempDir dir;
    const std::string model = dir.file("model");
    // The fake embedder loads once its model file exists. Without it, every
    // image request fails and tries again, and recognition still works...
    const std::string picture = pictureFile(dir, "a.png");
    // No model file yet: both image requests fail with the loader's message, so the failed load is
    // tried again, not remembered, while OCR in between still works.
    auto result =
        runProcess(FAKE_INDEX_HELPER, {"--index-helper", model, "vision"},
                   request("image", picture) + request("ocr", picture) + request("image", picture));
    auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(decodeResponse(lines[0]).error, "Can't load the model " + model);
    EXPECT_EQ(decodeResponse(lines[1]).text, "read a.png");
    EXPECT_EQ(decodeResponse(lines[2]).error, "Can't load the model " + model);

    // ...then with it: a vector, and a vector that can't be encoded.
    std::ofstream(model) << "present";
    // A new process, now with the model present: the fixed 512-value vector, then the vector
    // holding a NaN, whose reply is exactly {"error":"encoding"}.
    result = runProcess(FAKE_INDEX_HELPER, {"--index-helper", model, "vision"},
                        request("image", picture) + request("image", pictureFile(dir, "nan")));
    lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(decodeResponse(lines[0]).vector, std::vector<float>(512, 0.25f));
    EXPECT_EQ(lines[1], R"({"error":"encoding"})");
}

TEST(IndexHelperProcessTest, OverlongRequestLineGetsAnErrorAndTheNextOneIsHandled) {
    TempDir dir;
    // A line `kMaxRequestLineBytes + 10` bytes long gets an error, and the helper picks up again
    // at the next line feed, so the request after it is answered normally.
    const std::string input = std::string(kMaxRequestLineBytes + 10, 'x') + "\n" +
                              request("ocr", pictureFile(dir, "after.png"));
    const auto result = runProcess(FAKE_INDEX_HELPER, {"--index-helper", "m", "v"}, input);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(decodeResponse(lines[0]).error.value_or(""), HasSubstr("longer than"));
    EXPECT_EQ(decodeResponse(lines[1]).text, "read after.png");
}

}  // namespace
}  // namespace quillark
