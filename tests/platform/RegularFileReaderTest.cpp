#include "platform/RegularFileReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/TempDir.h"

namespace quillark {
namespace {

using Status = RegularFileReader::Status;

TEST(RegularFileReader, OpensOnlyRegularFilesAndNeverWaits) {
    test::TempDir dir;
    std::ofstream(dir.file("note.txt")) << "0123456789";
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        Status status;
    } cases[] = {
        {dir.file("note.txt"), Status::opened},
        {dir.file("missing"), Status::cannotOpen},
        {dir.path().string(), Status::notRegular},
        // Without a writer: a blocking open would never return.
        {dir.file("pipe"), Status::notRegular},
        {"/dev/zero", Status::notRegular},
    };
    for (const auto& c : cases) {
        RegularFileReader file(c.path);
        EXPECT_EQ(file.status(), c.status) << c.path;
        const int fd = file.release();
        EXPECT_EQ(fd >= 0, c.status == Status::opened) << c.path;
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

TEST(RegularFileReader, ReadsUpToItsBounds) {
    test::TempDir dir;
    std::ofstream(dir.file("note.txt")) << "0123456789";
    RegularFileReader file(dir.file("note.txt"));
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.read(4), "0123");
    EXPECT_EQ(file.read(100), "456789");
    EXPECT_EQ(file.read(100), "");

    EXPECT_EQ(RegularFileReader::readAll(dir.file("note.txt"), 10), "0123456789");
    EXPECT_EQ(RegularFileReader::readAll(dir.file("note.txt"), 9), std::nullopt);
    EXPECT_EQ(RegularFileReader::readAll("/dev/zero", 10), std::nullopt);
}

}  // namespace
}  // namespace quillark
