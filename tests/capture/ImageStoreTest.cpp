/*
 * Exercises ImageStore, which writes each incoming image into an Images folder and a matching
 * thumbnail into Thumbnails under a data root, sweeps away files that no database row names, and
 * deletes the files of given clips. Two codec subclasses wrap the real Qt codec: one makes the
 * thumbnail fail and one swells every encoded PNG. Together with a file size limit, they let the
 * tests check that no failure leaves a stray file. The orphan sweep is fed a callback that
 * answers, as the database would, which files of a page are still named, and among builds one from
 * a fixed set. Other tests pass stored paths that leave the root or run through symbolic links,
 * and check that nothing outside the root is read or removed.
 */
#include "store/ImageStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <stop_token>

#include "platform/linux/system/QtImageCodec.h"
#include "support/FileSizeLimit.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The answer of a database whose clips name exactly `referenced`.
ImageStore::KeptAmong among(std::set<std::string> referenced) {
    // The set is moved into the closure, and the callback returns only those paths of the page
    // that are in it; the sweep treats any path left out as unreferenced.
    return [referenced = std::move(referenced)](const std::vector<ImageStore::StoredFile>& files) {
        std::set<std::string> named;
        for (const ImageStore::StoredFile& file : files) {
            if (referenced.count(file.path) != 0) {
                named.insert(file.path);
            }
        }
        return named;
    };
}

std::size_t countFiles(const fs::path& dir) {
    std::error_code error;
    std::size_t n = 0;
    // Counts entries of any kind without recursing, subfolders included. A missing or unreadable
    // folder sets the error code, which ends the loop and gives 0, so the checks below also hold
    // when a save never made the folder.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        ++n;
    }
    return n;
}

// The real codec, but thumbnails can be made to fail.
class FailingThumbnails final : public ImageCodec {
  public:
    std::optional<Probe> probe(std::string_view b) const override { return real_.probe(b); }
    std::unique_ptr<Image> decodeFirstFrame(std::string_view b) const override {
        return real_.decodeFirstFrame(b);
    }
    // With no thumbnail, every save fails after the image has been decoded, which lets a test
    // check that the image file is taken away again.
    std::unique_ptr<Image> thumbnail(const Image&, int) const override { return nullptr; }
    std::optional<std::string> encodePng(const Image& i) const override {
        return real_.encodePng(i);
    }

  private:
    QtImageCodec real_;
};

// The real codec, but every PNG it encodes carries `padding` more bytes.
class BulkyPngs final : public ImageCodec {
  public:
    explicit BulkyPngs(std::size_t padding) : padding_(padding) {}
    std::optional<Probe> probe(std::string_view b) const override { return real_.probe(b); }
    std::unique_ptr<Image> decodeFirstFrame(std::string_view b) const override {
        return real_.decodeFirstFrame(b);
    }
    std::unique_ptr<Image> thumbnail(const Image& i, int size) const override {
        return real_.thumbnail(i, size);
    }
    std::optional<std::string> encodePng(const Image& i) const override {
        auto png = real_.encodePng(i);
        if (png) {
            // The zero bytes go after the PNG's end, so the file grows by padding bytes; the write
            // tests use this to make the thumbnail, rather than the image, outrun the file size
            // limit.
            png->append(padding_, '\0');
        }
        return png;
    }

  private:
    QtImageCodec real_;
    std::size_t padding_;
};

class ImageStoreTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Each test gets a fresh temporary root, and its store uses the unaltered Qt codec.
    ImageStore store{dir.path(), std::make_shared<QtImageCodec>()};
};

TEST_F(ImageStoreTest, StoresPngBytesAsTheyAreWithAThumbnail) {
    const std::string png = test::encodeImage(4000, 1000);
    const auto paths = store.save(png);
    const std::regex uuid(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.png");
    // The first 7 characters must be "Images/", and the rest an uppercase version-4 UUID with a
    // .png extension.
    ASSERT_TRUE(std::regex_match(paths.imagePath.substr(7), uuid)) << paths.imagePath;
    EXPECT_EQ(paths.imagePath.substr(0, 7), "Images/");
    // Thumbnail and image share one file name, each in its own folder.
    EXPECT_EQ(paths.thumbPath, "Thumbnails/" + paths.imagePath.substr(7));
    // PNG input is stored byte for byte, not re-encoded.
    EXPECT_EQ(readFile(store.fileURL(paths.imagePath)), png);
    const QImage thumb = test::decode(readFile(store.fileURL(paths.thumbPath)));
    // 4000 by 1000 scaled so the longer side is 256, keeping the 4:1 ratio, gives 256 by 64.
    EXPECT_EQ(thumb.size(), QSize(256, 64));
    EXPECT_NE(store.save(png).imagePath, paths.imagePath);  // a fresh name each time
}

TEST_F(ImageStoreTest, OtherFormatsBecomeUprightPngs) {
    // Mended: the re-encoded image used to keep the sideways pixels while its
    // thumbnail was turned upright.
    const auto paths = store.save(test::rotatedJpeg(400, 200));
    const std::string stored = readFile(store.fileURL(paths.imagePath));
    // Bytes 1 to 3 of any PNG signature spell PNG, so this shows the JPEG was re-encoded.
    EXPECT_EQ(stored.substr(1, 3), "PNG");
    // The rotated 400 by 200 JPEG must be stored upright as 200 by 400, and its thumbnail, longer
    // side again 256, as 128 by 256.
    EXPECT_EQ(test::decode(stored).size(), QSize(200, 400));
    EXPECT_EQ(test::decode(readFile(store.fileURL(paths.thumbPath))).size(), QSize(128, 256));

    const auto tiff = store.save(test::encodeImage(30, 20, "tiff"));
    const std::string fromTiff = readFile(store.fileURL(tiff.imagePath));
    EXPECT_EQ(fromTiff.substr(1, 3), "PNG");
    EXPECT_EQ(test::decode(fromTiff).size(), QSize(30, 20));
}

TEST_F(ImageStoreTest, BadImagesLeaveNoFiles) {
    const std::string png = test::encodeImage(64, 64);
    struct Case {
        std::string name;
        std::string bytes;
        // Set only where the bytes are rejected before the store makes its folders; the other
        // cases may leave empty folders, but never files.
        bool failsBeforeAnyFolder = false;
    };
    // Every case must end in unreadableImage, including a PNG whose header claims dimensions over
    // the allocation limit.
    const std::vector<Case> cases = {
        {"not an image", "plain words", true},
        {"empty", "", true},
        {"truncated PNG", png.substr(0, png.size() / 2)},
        {"a PNG claiming 100000 x 100000 pixels (over the allocation limit)",
         test::pngClaiming(100000, 100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            store.save(c.bytes);
            // Reached only if save returns, since every case here must throw.
            ADD_FAILURE() << "saved";
        } catch (const ImageStore::Error& error) {
            EXPECT_EQ(error.code(), ImageStore::StoreError::unreadableImage);
            EXPECT_STREQ(error.what(), "The image data could not be decoded");
        }
        EXPECT_EQ(countFiles(dir.path() / "Images"), 0u);
        EXPECT_EQ(countFiles(dir.path() / "Thumbnails"), 0u);
        if (c.failsBeforeAnyFolder) {
            EXPECT_FALSE(fs::exists(dir.path() / "Images"));
        }
    }
}

TEST_F(ImageStoreTest, AFailedThumbnailRemovesTheImageFileAgain) {
    // A second store over the same root, whose codec never yields a thumbnail, so the save fails
    // with encodingFailed.
    ImageStore failing(dir.path(), std::make_shared<FailingThumbnails>());
    try {
        failing.save(test::encodeImage(10, 10));
        ADD_FAILURE() << "saved";
    } catch (const ImageStore::Error& error) {
        EXPECT_EQ(error.code(), ImageStore::StoreError::encodingFailed);
    }
    EXPECT_EQ(countFiles(dir.path() / "Images"), 0u);
    EXPECT_EQ(countFiles(dir.path() / "Thumbnails"), 0u);
}

TEST(ImageStoreFolders, AFolderThatCannotBeMadeFailsTheSaveAndLeavesNoFile) {
    for (const char* blocked : {"Images", "Thumbnails"}) {
        SCOPED_TRACE(blocked);
        test::TempDir root;
        // A plain file sits where one of the two folders belongs, so creating that folder fails;
        // each folder is tried in turn under its own root.
        std::ofstream(root.path() / blocked) << "a plain file";
        const ImageStore store(root.path(), std::make_shared<QtImageCodec>());
        EXPECT_THROW(store.save(test::encodeImage(8, 8)), fs::filesystem_error);
        // The blocking file is neither removed nor overwritten.
        EXPECT_EQ(readFile(root.path() / blocked), "a plain file");
        EXPECT_EQ(countFiles(root.path() / "Images"), 0u);
        EXPECT_EQ(countFiles(root.path() / "Thumbnails"), 0u);
    }
}

TEST_F(ImageStoreTest, AWriteThatFailsPartWayLeavesNoFileBehind) {
    const std::string png = test::encodeImage(64, 64);
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t limit;
        std::size_t pngPadding;
    };
    // First case: the limit is half the PNG, so copying it breaks midway. Second: 16 bytes is too
    // small for any re-encoded JPEG. Third: the unchanged PNG fits under png.size() + 100, but the
    // thumbnail carries png.size() + 1000 extra bytes, so the write fails only after the image is
    // in place.
    const std::vector<Case> cases = {
        {"a PNG kept as it is, through a temporary file", png, png.size() / 2, 0},
        {"a JPEG encoded as PNG straight into place", test::rotatedJpeg(400, 200), 16, 0},
        {"the thumbnail, once the image is in place", png, png.size() + 100, png.size() + 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageStore store(dir.path(), std::make_shared<BulkyPngs>(c.pngPadding));
        {
            // The limit lasts only for this block, so the checks and the next case run without it.
            const test::FileSizeLimit limit(c.limit);
            EXPECT_THROW(store.save(c.bytes), fs::filesystem_error);
        }
        EXPECT_EQ(countFiles(dir.path() / "Images"), 0u);
        EXPECT_EQ(countFiles(dir.path() / "Thumbnails"), 0u);
    }
    // The fixture's own store saves once all limits are out of scope.
    EXPECT_NO_THROW(store.save(png)) << "the limit is lifted again";
}

// Another instance may have just saved a file whose row it has not
// committed yet: only orphans written before the cutoff go.
TEST_F(ImageStoreTest, OrphansWrittenAfterTheCutoffStay) {
    // The cutoff is 60 seconds ago. Files aged 120 and 61 seconds are older and go, files aged 30
    // and 0 seconds stay, and the referenced 24-hour-old file stays whatever its age.
    const auto now = fs::file_time_type::clock::now();
    const auto cutoff = now - std::chrono::seconds(60);
    struct Case {
        std::string path;
        std::chrono::seconds age;
        bool referenced;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"Images/old.png", std::chrono::seconds(120), false, false},
        {"Thumbnails/old.png", std::chrono::seconds(61), false, false},
        {"Images/young.png", std::chrono::seconds(30), false, true},
        {"Thumbnails/young.png", std::chrono::seconds(0), false, true},
        {"Images/used.png", std::chrono::hours(24), true, true},
    };
    std::set<std::string> referenced;
    for (const auto& c : cases) {
        fs::create_directories((dir.path() / c.path).parent_path());
        std::ofstream(dir.path() / c.path) << "x";
        // Back-dating the file sets the time the sweep compares with the cutoff.
        fs::last_write_time(dir.path() / c.path, now - c.age);
        if (c.referenced) {
            referenced.insert(c.path);
        }
    }
    store.removeOrphans(cutoff, among(referenced));
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir.path() / c.path), c.kept) << c.path;
    }
}

// The folders are read and judged a page at a time, so a large one is never
// held whole; a failing answer or a stop ends the sweep where it is.
TEST_F(ImageStoreTest, OrphansAreJudgedAPageAtATime) {
    // Every file is back-dated an hour, and the cutoff is one second later, so all of them fall
    // before it.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto makeFiles = [&](const std::string& prefix, std::size_t count) {
        fs::create_directories(dir.path() / "Images");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back("Images/" + prefix + std::to_string(i) + ".png");
            std::ofstream(dir.path() / paths.back()) << "x";
            fs::last_write_time(dir.path() / paths.back(), old);
        }
        return paths;
    };
    // Ten more than two full pages, so the sweep must hand over two full pages and then a short
    // one of 10.
    const std::size_t count = 2 * ImageStore::orphanPageSize + 10;
    const std::vector<std::string> files = makeFiles("page", count);
    std::set<std::string> referenced;
    // Every third file (index 0, 3, 6, and so on) is named; the rest are orphans.
    for (std::size_t i = 0; i < files.size(); i += 3) {
        referenced.insert(files[i]);
    }
    std::vector<std::size_t> pages;
    store.removeOrphans(old + std::chrono::seconds(1),
                        [&](const std::vector<ImageStore::StoredFile>& page) {
                            pages.push_back(page.size());
                            for (const ImageStore::StoredFile& file : page) {
                                // Each entry carries the modification time set above.
                                EXPECT_EQ(file.written, old) << file.path;
                            }
                            return among(referenced)(page);
                        });
    // Exactly three calls, so each file in Images is offered once, in pages of at most
    // orphanPageSize.
    EXPECT_EQ(pages, (std::vector<std::size_t>{ImageStore::orphanPageSize,
                                               ImageStore::orphanPageSize, 10}));
    for (const std::string& file : files) {
        EXPECT_EQ(fs::exists(dir.path() / file), referenced.count(file) != 0) << file;
    }

    // Three more old, unreferenced files, which both of the next sweeps must leave.
    makeFiles("unanswered", 3);
    const auto failing = [](const std::vector<ImageStore::StoredFile>&) -> std::set<std::string> {
        throw std::runtime_error("database is locked");
    };
    // An exception from the callback comes out of removeOrphans rather than being swallowed.
    EXPECT_THROW(store.removeOrphans(old + std::chrono::seconds(1), failing), std::runtime_error);
    std::stop_source stop;
    // The stop is requested before the sweep starts, so even an empty answer set removes nothing.
    stop.request_stop();
    store.removeOrphans(old + std::chrono::seconds(1), among({}), stop.get_token());
    EXPECT_EQ(countFiles(dir.path() / "Images"), referenced.size() + 3) << "nothing more went";
}

TEST_F(ImageStoreTest, RemovesOrphansAndDeletesFiles) {
    const auto kept = store.save(test::encodeImage(8, 8));
    const auto orphan = store.save(test::encodeImage(9, 9));
    fs::create_directories(dir.path() / "Images/sub");
    std::ofstream(dir.path() / "Images/.hidden") << "x";
    // A cutoff an hour ahead makes every file old enough, so only references decide.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    // Only the kept image and thumbnail are named; the other save, the empty subfolder and the dot
    // file are not.
    store.removeOrphans(later, among({kept.imagePath, kept.thumbPath}));
    EXPECT_TRUE(fs::exists(store.fileURL(kept.imagePath)));
    EXPECT_TRUE(fs::exists(store.fileURL(kept.thumbPath)));
    EXPECT_FALSE(fs::exists(store.fileURL(orphan.imagePath)));
    EXPECT_FALSE(fs::exists(store.fileURL(orphan.thumbPath)));
    // One entry left shows that the subfolder and the hidden file went along with the orphan.
    EXPECT_EQ(countFiles(dir.path() / "Images"), 1u);

    fs::remove_all(dir.path() / "Thumbnails");
    store.removeOrphans(later, among({}));  // no Thumbnails folder: Images is cleaned all the same
    EXPECT_EQ(countFiles(dir.path() / "Images"), 0u);

    const auto a = store.save(test::encodeImage(8, 8));
    Clip withFiles;
    withFiles.imagePath = a.imagePath;
    withFiles.thumbPath = a.thumbPath;
    Clip goneFile;
    goneFile.imagePath = "Images/missing.png";
    // A clip with no paths and one whose file is gone sit beside a real one; neither stops the
    // real files from being deleted, and none makes the call throw.
    store.deleteFiles({Clip{}, goneFile, withFiles});
    EXPECT_FALSE(fs::exists(store.fileURL(a.imagePath)));
    EXPECT_FALSE(fs::exists(store.fileURL(a.thumbPath)));
}

TEST_F(ImageStoreTest, StoredPathsThatLeaveTheDataFolderAreNeverReadOrRemoved) {
    const fs::path root = dir.path() / "data";
    const ImageStore confined{root, std::make_shared<QtImageCodec>()};
    fs::create_directories(root / "Images");
    // victim.png lies beside the data root, where the escaping paths point.
    std::ofstream(dir.path() / "victim.png") << "keep";
    std::ofstream(root / "Images" / "a..b.png") << "mine";

    // Each path is empty, absolute, or climbs out of the root with .. components. isConfined and
    // fileURL must refuse each one, while removeImages and deleteFiles must return without
    // throwing.
    for (const std::string& path :
         std::vector<std::string>{"", "/etc/passwd", (dir.path() / "victim.png").string(),
                                  "../victim.png", "Images/../../victim.png", "Images/.."}) {
        EXPECT_FALSE(ImageStore::isConfined(path)) << path;
        EXPECT_THROW(confined.fileURL(path), ImageStore::UnsafePath) << path;
        confined.removeImages(path, path);
        Clip clip;
        clip.imagePath = path;
        clip.thumbPath = path;
        confined.deleteFiles({clip});
    }
    EXPECT_TRUE(fs::exists(dir.path() / "victim.png"));

    // A name that merely holds two dots is a name like any other.
    EXPECT_TRUE(ImageStore::isConfined("Images/a..b.png"));
    // An accepted path resolves under the store's root.
    EXPECT_EQ(confined.fileURL("Images/a..b.png"), root / "Images" / "a..b.png");
    // A missing thumbnail does not stop the image from being removed.
    confined.removeImages("Images/a..b.png", "Thumbnails/none.png");
    EXPECT_FALSE(fs::exists(root / "Images" / "a..b.png"));
}

// Another program may put links where the store's folders were: no removal
// follows one out of the store, whatever the files there are called.
TEST_F(ImageStoreTest, NothingIsRemovedThroughALinkedFolder) {
    const fs::path root = dir.path() / "data";
    const fs::path elsewhere = dir.path() / "elsewhere";
    const ImageStore linked{root, std::make_shared<QtImageCodec>()};
    fs::create_directories(elsewhere / "inner");
    fs::create_directories(root / "Thumbnails");
    // Everything behind the links, including the linked folder itself, is old enough to be swept,
    // so only the links keep these files safe.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* name : {"a.png", "b.png", "inner/c.png"}) {
        std::ofstream(elsewhere / name) << "keep";
        fs::last_write_time(elsewhere / name, old);
    }
    fs::last_write_time(elsewhere, old);
    // Images itself is a link out of the root; Thumbnails holds one link to a subfolder and one
    // named like an image.
    fs::create_directory_symlink(elsewhere, root / "Images");
    fs::create_directory_symlink(elsewhere / "inner", root / "Thumbnails" / "inner");
    fs::create_directory_symlink(elsewhere, root / "Thumbnails" / "link.png");

    // An empty answer set and a cutoff of now make every file in the store an orphan.
    linked.removeOrphans(fs::file_time_type::clock::now(), among({}));
    // Both paths pass isConfined by name, so only the handling of links keeps these outside files.
    linked.removeImages("Images/a.png", "Thumbnails/inner/c.png");
    Clip clip;
    clip.imagePath = "Images/b.png";
    clip.thumbPath = "Thumbnails/inner/c.png";
    linked.deleteFiles({clip});

    for (const char* name : {"a.png", "b.png", "inner/c.png"}) {
        EXPECT_TRUE(fs::exists(elsewhere / name)) << name;
    }
    // The sweep took the link in the store's own folder, not what it named.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Thumbnails" / "link.png")));
}

}  // namespace
}  // namespace quillark
