// Reading the files the windows show: only regular files, never waiting, and
// images decoded off the GUI thread at the size they are shown.
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/Images.h"
#include "support/QtWait.h"
#include "support/TempDir.h"
#include "ui/common/ClipImage.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/RegularFile.h"

namespace quillark::ui {
namespace {

using Kind = RegularFile::Kind;

// Helpers that build paths inside a fresh temporary folder, write bytes there, and make FIFOs.
class ClipImageTest : public ::testing::Test {
  protected:
    QString path(const char* name) const {
        return QString::fromStdString((dir.path() / name).string());
    }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }
    QString fifo(const char* name) const {
        const QString file = path(name);
        // Uses EXPECT rather than ASSERT, so a failed mkfifo is reported and the test goes on.
        EXPECT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        return file;
    }

    test::TempDir dir;
};

TEST_F(ClipImageTest, OnlyRegularFilesAreOpenedAndNothingWaitsOnAFifo) {
    write("a.txt", "hello world");
    const QString pipe = fifo("pipe.desktop");
    // One link to the FIFO and one to a regular file: kindOf and read must judge the file a link
    // points to, not the link itself.
    std::filesystem::create_symlink(pipe.toStdString(), dir.path() / "link-to-pipe");
    std::filesystem::create_symlink(dir.path() / "a.txt", dir.path() / "link-to-file");
    std::filesystem::create_directory(dir.path() / "folder");
    const struct {
        QString file;
        Kind kind;
        std::optional<QByteArray> read;  // the first 5 bytes
    } cases[] = {
        {path("a.txt"), Kind::regular, QByteArray("hello")},
        {path("link-to-file"), Kind::regular, QByteArray("hello")},
        {pipe, Kind::special, std::nullopt},
        {path("link-to-pipe"), Kind::special, std::nullopt},
        {QStringLiteral("/dev/zero"), Kind::special, std::nullopt},
        {path("folder"), Kind::directory, std::nullopt},
        {path("gone"), Kind::missing, std::nullopt},
        {QString(), Kind::missing, std::nullopt},
    };
    for (const auto& c : cases) {
        // /dev/zero is a character device and must count as special; an empty path counts as
        // missing.
        EXPECT_EQ(RegularFile::kindOf(c.file), c.kind) << c.file.toStdString();
        // A FIFO without a writer would block a plain open(2) for good.
        EXPECT_EQ(RegularFile::read(c.file, 5), c.read) << c.file.toStdString();
    }
    // A limit larger than the file returns all 11 bytes.
    EXPECT_EQ(RegularFile::read(path("a.txt"), 1000), QByteArray("hello world"));
    // Decoding the FIFO must give a null image rather than block.
    EXPECT_TRUE(ClipImage::decode(pipe, QSize(64, 64)).isNull());
}

TEST_F(ClipImageTest, DecodingScalesDownToTheBoundAndNeverUp) {
    write("wide.png", test::encodeImage(800, 200));
    write("small.png", test::encodeImage(40, 30));
    write("text.png", "not an image at all");
    // 800x200 into 400x400 scales by 0.5 to 400x100; into 1000x50 the height limits it to a scale
    // of 0.25, giving 200x50; an empty bound keeps the full size; 40x30 is never enlarged.
    const struct {
        const char* file;
        QSize bound;
        QSize expected;
    } cases[] = {
        {"wide.png", QSize(400, 400), QSize(400, 100)},
        {"wide.png", QSize(1000, 50), QSize(200, 50)},
        {"wide.png", QSize(), QSize(800, 200)},
        {"small.png", QSize(400, 400), QSize(40, 30)},
        {"text.png", QSize(400, 400), QSize(0, 0)},  // a null image
        {"gone.png", QSize(400, 400), QSize(0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipImage::decode(path(c.file), c.bound).size(), c.expected) << c.file;
    }
}

// Whatever decode does while reading, the limit set before the call must still be 512 afterwards.
TEST_F(ClipImageTest, DecodingLeavesTheProcessWideAllocationLimitAlone) {
    write("wide.png", test::encodeImage(800, 200));
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(512);
    ClipImage::decode(path("wide.png"), QSize(100, 100));
    EXPECT_EQ(QImageReader::allocationLimit(), 512);
    QImageReader::setAllocationLimit(before);
}

// 600x300 fitted into 120x120 gives 120x60.
TEST_F(ClipImageTest, TheLoaderDeliversOnlyWhileTheTicketIsHeldAndCaches) {
    write("a.png", test::encodeImage(600, 300));
    write("b.png", test::encodeImage(300, 600));
    ClipImageLoader loader;
    const QSize bound(120, 120);

    std::optional<QImage> got;
    auto ticket = loader.request(path("a.png"), bound, [&](const QImage& image) { got = image; });
    EXPECT_FALSE(got.has_value());  // never inside the request
    ASSERT_TRUE(test::waitQt([&] { return got.has_value(); }));
    EXPECT_EQ(got->size(), QSize(120, 60));
    ASSERT_TRUE(loader.cached(path("a.png"), bound).has_value());
    // The cache is keyed by both path and bound, so asking with a different bound is a miss.
    EXPECT_EQ(loader.cached(path("a.png"), QSize(60, 60)), std::nullopt);

    // A cached image still arrives later, and only while its ticket is held.
    const int decoded = loader.decodesStarted();
    std::optional<QImage> again;
    // An unchanged decodesStarted shows that this second request was served from the cache.
    ticket = loader.request(path("a.png"), bound, [&](const QImage& image) { again = image; });
    bool dropped = false;
    // Resetting the ticket at once cancels delivery, so this callback must never run.
    loader.request(path("a.png"), bound, [&](const QImage&) { dropped = true; }).reset();
    ASSERT_TRUE(test::waitQt([&] { return again.has_value(); }));
    EXPECT_EQ(loader.decodesStarted(), decoded);
    EXPECT_FALSE(dropped);

    // An unreadable file arrives as a null image, once.
    std::optional<QImage> broken;
    auto brokenTicket =
        loader.request(path("gone.png"), bound, [&](const QImage& image) { broken = image; });
    ASSERT_TRUE(test::waitQt([&] { return broken.has_value(); }));
    EXPECT_TRUE(broken->isNull());
}

TEST_F(ClipImageTest, RequestsNobodyWaitsForAreNeverDecoded) {
    // Arrowing through a list: each step drops the previous step's ticket.
    for (int i = 0; i < 12; ++i) {
        write(("p" + std::to_string(i) + ".png").c_str(), test::encodeImage(900, 600));
    }
    ClipImageLoader loader;
    std::vector<int> arrived;
    ClipImageLoader::Ticket ticket;
    // Assigning each new ticket drops the previous one, so only request 11 is still wanted.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        ticket = loader.request(path(name.c_str()), QSize(300, 300),
                                [&arrived, i](const QImage&) { arrived.push_back(i); });
    }
    ASSERT_TRUE(test::waitQt([&] { return !arrived.empty(); }));
    // Lets any late delivery arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, std::vector<int>{11});
    // At most the ones already running when the user moved on were decoded.
    EXPECT_LE(loader.decodesStarted(), ClipImageLoader::kThreads + 1);
}

}  // namespace
}  // namespace quillark::ui
