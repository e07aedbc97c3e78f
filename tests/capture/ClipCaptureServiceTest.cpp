/*
 * Exercises the capture service on a real database and image store in a temporary folder. Its
 * actor is a manual executor: capture, backfillFileImages and orphanCutoff return futures whose
 * work runs only when the test calls runAll, so a test can queue its own writes between the
 * service's steps. The tests cover duplicate counting, image files for image clips and
 * single-image file clips, cleanup after a failed insert, the paged import of pictures for older
 * file clips, and the orphan sweep's cutoff and grace period, including a sweep on its own thread
 * beside live captures.
 */
#include "capture/ClipCaptureService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "capture/OrphanImageSweep.h"
#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/ClipRecord.h"
#include "store/StoreTestSupport.h"
#include "support/Images.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = ClipCaptureService::OutcomeKind;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The error_code form makes a folder that doesn't exist yet count as zero files instead of
// throwing.
std::size_t countFiles(const fs::path& dir) {
    std::error_code error;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        ++n;
    }
    return n;
}

class ClipCaptureServiceTest : public ::testing::Test {
  protected:
    std::vector<Clip> clips() {
        return database.writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
            return fetchClipRows(select);
        });
    }
    std::size_t imageFiles() {
        // Each picture has an image and a thumbnail, so 2 files means one picture.
        return countFiles(dir.path() / "Images") + countFiles(dir.path() / "Thumbnails");
    }
    // A file clip stored before images were imported for such clips.
    Clip storeOldFileClip(const std::string& path) {
        auto content = CapturedContent::makeFiles({FileURL(path)});
        Clip clip;
        clip.kind = ClipKind::file;
        clip.text = content.text;
        clip.contentHash = content.contentHash;
        clip.createdAt = clip.lastUsedAt = t0;
        return database.writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
    }
    std::string writeFile(const std::string& name, const std::string& content) {
        const auto path = (dir.path() / "files" / name).string();
        fs::create_directories(dir.path() / "files");
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    template <typename T>
    T run(std::future<T> future) {
        actor.runAll();
        return future.get();
    }

    test::TempDir dir;
    AppDatabase database{dir.path()};
    ImageStore store{dir.path(), std::make_shared<QtImageCodec>()};
    HeldImageFiles held;
    test::ManualExecutor actor;
    // Built after the database, store and actor it takes, by declaration order.
    ClipCaptureService service{database, store, actor};
    const Date t0 = Date(std::chrono::seconds(1'700'000'000));
    const ClipSource source{"org.gnome.TextEditor", "Text Editor"};
};

TEST_F(ClipCaptureServiceTest, TheSameTextTwiceIsOneClipCopiedTwice) {
    const auto first = run(service.capture(CapturedContent::makeText("hello"), source, t0));
    EXPECT_EQ(first.kind, Kind::inserted);
    ASSERT_TRUE(first.clip.id);
    EXPECT_EQ(first.clip.sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(first.clip.sourceAppName, "Text Editor");
    EXPECT_EQ(first.clip.dupCount, 1);
    EXPECT_EQ(first.clip.byteSize, 5);
    EXPECT_FALSE(first.clip.ocrText);

    // The second capture has an empty source, yet the row keeps the first capture's source and
    // createdAt.
    const auto second = run(service.capture(CapturedContent::makeText("hello"), {}, t0 + 5s));
    EXPECT_EQ(second.kind, Kind::duplicate);
    EXPECT_EQ(second.clip.id, first.clip.id);
    const auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].dupCount, 2);
    EXPECT_EQ(stored[0].lastUsedAt, t0 + 5s);
    EXPECT_EQ(stored[0].createdAt, t0);
    EXPECT_EQ(stored[0].sourceBundleID, "org.gnome.TextEditor");  // the first capture's source
}

TEST_F(ClipCaptureServiceTest, APlainCopyOfRichTextBumpsTheRichClip) {
    // RTF and plain text of "words" hash alike, so the plain copy bumps the clip, which stays rtf.
    run(service.capture(CapturedContent::makeRTF("words", bytes("{\\rtf1 words}")), source, t0));
    EXPECT_EQ(run(service.capture(CapturedContent::makeText("words"), source, t0 + 1s)).kind,
              Kind::duplicate);
    ASSERT_EQ(clips().size(), 1u);
    EXPECT_EQ(clips()[0].kind, ClipKind::rtf);
}

TEST_F(ClipCaptureServiceTest, ImagesGetTheirFilesAndBadOnesNothing) {
    const auto image = run(service.capture(
        CapturedContent::makeImage(bytes(test::encodeImage(600, 300))), source, t0));
    ASSERT_TRUE(image.clip.imagePath && image.clip.thumbPath);
    EXPECT_TRUE(fs::exists(store.fileURL(*image.clip.imagePath)));
    EXPECT_TRUE(fs::exists(store.fileURL(*image.clip.thumbPath)));
    EXPECT_FALSE(image.clip.text);

    const std::string png = test::encodeImage(64, 64);
    for (const std::string& bad :
         {std::string("not an image"), png.substr(0, png.size() / 2), std::string()}) {
        EXPECT_THROW(run(service.capture(CapturedContent::makeImage(bytes(bad)), source, t0)),
                     ImageStore::Error);
    }
    EXPECT_EQ(clips().size(), 1u);
    EXPECT_EQ(imageFiles(), 2u);
}

TEST_F(ClipCaptureServiceTest, AFailedInsertLeavesNoImageFilesBehind) {
    // A temp trigger aborts every insert into clips; the test then checks that the image's files
    // don't outlive the failed row.
    database.writer().write([](Connection& db) {
        db.executeScript(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'disk is "
            "full'); END");
    });
    EXPECT_THROW(run(service.capture(CapturedContent::makeImage(bytes(test::encodeImage(32, 32))),
                                     source, t0)),
                 std::exception);
    EXPECT_TRUE(clips().empty());
    EXPECT_EQ(imageFiles(), 0u);
}

TEST_F(ClipCaptureServiceTest, ASingleImageFileGetsItsPictureOthersDoNot) {
    const std::string png = test::encodeImage(40, 30);
    // Zero padding brings the files to 40,000,000 and 60,000,000 bytes, on either side of a size
    // limit; the uppercase extension still counts as png.
    const auto big = writeFile("big.PNG", png + std::string(40'000'000 - png.size(), '\0'));
    const auto tooBig = writeFile("huge.png", png + std::string(60'000'000 - png.size(), '\0'));
    const auto notImage = writeFile("picture.txt", png);
    const auto fifo = (dir.path() / "files" / "x.png").string();
    // A named pipe under a .png name; the case expects no picture and no wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::vector<FileURL> files;
        bool getsPicture;
    };
    const std::vector<Case> cases = {
        {"a 40 MB png", {FileURL(big)}, true},
        {"a 60 MB png", {FileURL(tooBig)}, false},
        {"an image under another extension", {FileURL(notImage)}, false},
        {"a missing file", {FileURL(dir.path().string() + "/gone.png")}, false},
        {"two files", {FileURL(big), FileURL(notImage)}, false},
        // Mended: reading it used to wait forever for a writer.
        {"a FIFO named like a png", {FileURL(fifo)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = run(service.capture(CapturedContent::makeFiles(c.files), source, t0));
        EXPECT_EQ(outcome.kind, Kind::inserted);
        EXPECT_EQ(outcome.clip.imagePath.has_value(), c.getsPicture);
        EXPECT_EQ(outcome.clip.thumbPath.has_value(), c.getsPicture);
    }
    // Only the first case yields files; the 40 MB file listed beside a second file gets none, so 2
    // files in all.
    EXPECT_EQ(imageFiles(), 2u);
}

TEST_F(ClipCaptureServiceTest, TheImportKeepsWhatChangedWhileItRan) {
    const auto png = writeFile("shot.png", test::encodeImage(20, 20));
    const auto clip = storeOldFileClip(png);
    const auto other = storeOldFileClip(writeFile("notes.txt", "x"));
    auto done = service.backfillFileImages();
    // Queued behind the import's read, before its update of the clip: a copy
    // of the same file (a bump) and a pin.
    auto bump = service.capture(CapturedContent::makeFiles({FileURL(png)}), source, t0 + 9s);
    actor.post([&] {
        database.writer().write(
            [&](Connection& db) { AppDatabase::setPinned(db, {*clip.id}, true); });
    });
    // The jobs run in queue order; the import's update must keep the dupCount of 2, the later
    // lastUsedAt and the pin that landed after its read.
    actor.runAll();
    done.get();
    EXPECT_EQ(bump.get().kind, Kind::duplicate);
    const auto stored = clips();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].imagePath && stored[0].thumbPath);
    EXPECT_EQ(stored[0].dupCount, 2);
    EXPECT_EQ(stored[0].lastUsedAt, t0 + 9s);
    EXPECT_TRUE(stored[0].pinned);
    EXPECT_FALSE(stored[1].imagePath);
    EXPECT_EQ(stored[1].id, other.id);
}

// The import reads its candidates a page at a time: pictures named first,
// last and on a page boundary all get their files.
TEST_F(ClipCaptureServiceTest, TheImportReachesEveryPageOfAManyFileHistory) {
    std::set<std::int64_t> pictures;
    for (int i = 0; i < 300; ++i) {
        // Pictures at the first and last index and at 127 and 128; the other 296 clips name .pdf
        // paths that are never written.
        const bool picture = i == 0 || i == 127 || i == 128 || i == 299;
        const auto path = picture ? writeFile("shot" + std::to_string(i) + ".png",
                                              test::encodeImage(10 + i % 5, 10))
                                  : dir.path().string() + "/files/doc" + std::to_string(i) + ".pdf";
        const auto clip = storeOldFileClip(path);
        if (picture) {
            pictures.insert(*clip.id);
        }
    }
    auto done = service.backfillFileImages();
    actor.runAll();
    done.get();
    for (const auto& clip : clips()) {
        EXPECT_EQ(clip.imagePath.has_value(), pictures.count(*clip.id) == 1) << *clip.id;
    }
    // Four pictures, two files each: 8.
    EXPECT_EQ(imageFiles(), 2 * pictures.size());
}

// Retention, or the user, may remove a clip the import has read but not come
// to yet: the import passes over it, leaving none of its files, and goes on
// to the clips after it.
TEST_F(ClipCaptureServiceTest, TheImportPassesOverAClipRemovedMeanwhile) {
    const auto gone = storeOldFileClip(writeFile("gone.png", test::encodeImage(20, 20)));
    const auto kept = storeOldFileClip(writeFile("kept.png", test::encodeImage(30, 20)));
    auto done = service.backfillFileImages();
    // Posted after the import's first job, so the delete lands after it read its candidates.
    actor.post([&] {
        database.writer().write([&](Connection& db) { AppDatabase::deleteIDs(db, {*gone.id}); });
    });
    actor.runAll();
    // The missing row must not fail the import.
    EXPECT_NO_THROW(done.get());
    const auto stored = clips();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, kept.id);
    EXPECT_TRUE(stored[0].imagePath && stored[0].thumbPath);
    EXPECT_EQ(imageFiles(), 2u);
}

// The sweep starts where the captures asked for before it are stored whole.
TEST_F(ClipCaptureServiceTest, TheSweepStartsAfterTheCapturesBeforeIt) {
    test::startHistoryAt(database, std::chrono::system_clock::now() - 1h);
    fs::create_directories(dir.path() / "Images");
    std::ofstream(dir.path() / "Images/ORPHAN.png") << "x";
    // The orphan file is five minutes old and named by no clip.
    fs::last_write_time(dir.path() / "Images/ORPHAN.png",
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
    auto image =
        service.capture(CapturedContent::makeImage(bytes(test::encodeImage(16, 16))), source, t0);
    // The cutoff request queues behind the capture, so it stays unready until runAll, by which
    // time the capture's row and files exist.
    auto cutoff = service.orphanCutoff();
    EXPECT_EQ(cutoff.wait_for(0s), std::future_status::timeout) << "it waits its turn";
    actor.runAll();
    const auto written = cutoff.get();
    EXPECT_EQ(clips().size(), 1u) << "the capture asked for before is stored";
    OrphanImageSweep::run(database, store, held, written);
    const auto clip = image.get().clip;
    EXPECT_TRUE(fs::exists(store.fileURL(*clip.imagePath)));
    EXPECT_TRUE(fs::exists(store.fileURL(*clip.thumbPath)));
    EXPECT_FALSE(fs::exists(dir.path() / "Images/ORPHAN.png"));
    EXPECT_EQ(imageFiles(), 2u);
}

// A relaunch hands over while the old instance may still be saving a copy:
// its fresh files stay until they are older than the grace period.
TEST_F(ClipCaptureServiceTest, TheSweepLeavesFilesYoungerThanTheGracePeriod) {
    test::startHistoryAt(database, std::chrono::system_clock::now() - 1h);
    const auto now = fs::file_time_type::clock::now();
    fs::create_directories(dir.path() / "Images");
    fs::create_directories(dir.path() / "Thumbnails");
    // Trace: files 5 seconds old are within orphanGracePeriod and stay; files a minute past it are
    // removed.
    const std::vector<std::pair<std::string, fs::file_time_type>> files = {
        {"Images/handed-over.png", now - std::chrono::seconds(5)},
        {"Thumbnails/handed-over.png", now - std::chrono::seconds(5)},
        {"Images/stale.png", now - ClipCaptureService::orphanGracePeriod - std::chrono::minutes(1)},
        {"Thumbnails/stale.png",
         now - ClipCaptureService::orphanGracePeriod - std::chrono::minutes(1)},
    };
    for (const auto& [path, written] : files) {
        std::ofstream(dir.path() / path) << "x";
        fs::last_write_time(dir.path() / path, written);
    }
    // The cutoff comes from the actor via run(); the sweep then runs on the test thread.
    OrphanImageSweep::run(database, store, held, run(service.orphanCutoff()));
    EXPECT_TRUE(fs::exists(dir.path() / "Images/handed-over.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "Thumbnails/handed-over.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "Images/stale.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "Thumbnails/stale.png"));
}

// The sweep reads the folders and the database beside captures that keep
// saving images: every file a clip names stays, the old unnamed ones go.
TEST_F(ClipCaptureServiceTest, ASweepBesideCapturesRemovesOnlyOldUnnamedFiles) {
    test::startHistoryAt(database, std::chrono::system_clock::now() - 1h);
    const auto old = fs::file_time_type::clock::now() - ClipCaptureService::orphanGracePeriod -
                     std::chrono::minutes(10);
    fs::create_directories(dir.path() / "Images");
    fs::create_directories(dir.path() / "Thumbnails");
    const auto oldFile = [&](const std::string& path) {
        std::ofstream(dir.path() / path) << "x";
        fs::last_write_time(dir.path() / path, old);
    };
    // Two pages' worth of named clips, so the sweep reads the database over more than one page
    // while captures insert.
    const int count = 2 * static_cast<int>(ImageStore::orphanPageSize);
    database.writer().write([&](Connection& db) {
        // Each pass writes an old named image and thumbnail for a clip, and an old orphan pair no
        // clip names.
        for (int i = 0; i < count; ++i) {
            Clip clip;
            clip.kind = ClipKind::image;
            clip.contentHash = "old image " + std::to_string(i);
            clip.createdAt = clip.lastUsedAt = t0;
            clip.imagePath = "Images/named-" + std::to_string(i) + ".png";
            clip.thumbPath = "Thumbnails/named-" + std::to_string(i) + ".png";
            oldFile(*clip.imagePath);
            oldFile(*clip.thumbPath);
            AppDatabase::insertClip(db, clip);
            oldFile("Images/orphan-" + std::to_string(i) + ".png");
            oldFile("Thumbnails/orphan-" + std::to_string(i) + ".png");
        }
    });
    // Written now, inside the grace period, so it must survive.
    std::ofstream(dir.path() / "Images/fresh-orphan.png") << "x";

    ClipCaptureService live(database, store);  // on a thread of its own
    // Taken before the sweep starts and before any of the 12 captures.
    const auto cutoff = live.orphanCutoff().get();
    std::exception_ptr failure;
    // Exceptions are caught and checked after join, since one escaping a std::thread would
    // terminate the process.
    std::thread sweeper([&] {
        try {
            OrphanImageSweep::run(database, store, held, cutoff);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    std::vector<Clip> captured;
    for (int i = 0; i < 12; ++i) {
        auto content = CapturedContent::makeImage(bytes(test::encodeImage(8 + i, 8)));
        // Each capture waits for its result, so the 12 are stored one after another while the
        // sweep runs.
        captured.push_back(live.capture(std::move(content), source, t0 + 1s * i).get().clip);
    }
    sweeper.join();
    ASSERT_FALSE(failure);

    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.contentHash);
        EXPECT_TRUE(fs::exists(store.fileURL(*clip.imagePath)));
        EXPECT_TRUE(fs::exists(store.fileURL(*clip.thumbPath)));
    }
    EXPECT_EQ(clips().size(), static_cast<std::size_t>(count) + captured.size());
    EXPECT_TRUE(fs::exists(dir.path() / "Images/fresh-orphan.png"));
    // Trace with p = orphanPageSize: 2p named clips plus 12 captured, two files each, plus the
    // fresh orphan gives 2×(2p+12)+1; all 4p old orphans are gone.
    EXPECT_EQ(imageFiles(), 2 * clips().size() + 1) << "every old unnamed file is gone";
}

}  // namespace
}  // namespace quillark
