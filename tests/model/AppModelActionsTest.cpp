// What the user does with stored clips: copy back, delete and undo, clear.
#include <filesystem>
#include <fstream>
#include <map>

#include "ModelFixture.h"
#include "support/Images.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ModelFixture;

// Adds helpers that store clips through the capture path and look for their image and thumbnail
// files under the data directory.
class AppModelActionsTest : public ModelFixture {
  protected:
    // An image clip and a text clip, stored through the capture road.
    void captureTwo() {
        // The PNG arrives as if another program had copied it, so it goes through the model's
        // checks and becomes an image clip with files on disk.
        platform.pasteboard.copyFromOutside(
            {PasteboardEntry{std::string(PasteboardType::png), test::encodeImage(40, 30)}});
        poll();
        copyText("some text");
        poll();
        // Storing happens after `poll` returns, so this waits for both rows; callers pick the
        // image out by kind, not by index.
        ASSERT_TRUE(settleUntil([&] { return rows().size() == 2; }));
    }
    // Removed off the GUI thread: they go a moment after the rows.
    bool filesGone(const Clip& clip) {
        // Both paths are dereferenced, so only an image clip may be passed here.
        return !fs::exists(data.path() / *clip.imagePath) &&
               !fs::exists(data.path() / *clip.thumbPath);
    }
    bool filesOf(const Clip& clip) {
        return fs::exists(data.path() / *clip.imagePath) &&
               fs::exists(data.path() / *clip.thumbPath);
    }
    // Deletes every row at once and returns the clips the model reported, or an empty list if the
    // callback never came; `keep` decides whether their files stay on disk for a later restore.
    std::vector<Clip> deleteAll(bool keep) {
        std::optional<std::vector<Clip>> deleted;
        std::set<std::int64_t> ids;
        for (const auto& clip : rows()) {
            ids.insert(*clip.id);
        }
        model->deleteClips(ids, keep, [&](std::vector<Clip> clips) { deleted = clips; });
        EXPECT_TRUE(settleUntil([&] { return deleted.has_value(); }));
        return deleted.value_or(std::vector<Clip>{});
    }
};

TEST_F(AppModelActionsTest, CopiesSeveralClipsAsOnePlainTextOfTheirOwn) {
    AppModel& model = started();
    Clip link;
    link.id = 1;
    link.kind = ClipKind::url;
    link.url = "https://example.com/";
    link.text = "https://example.com/";
    Clip text;
    text.kind = ClipKind::text;
    text.text = "plain";
    Clip image;
    image.id = 2;
    image.kind = ClipKind::image;
    model.copyClips({link, image, text});
    EXPECT_EQ(platform.pasteboard.types(),
              std::vector<std::string>{std::string(PasteboardType::string)});
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "https://example.com/\nplain");
    EXPECT_TRUE(model.pasteboardWriter().isOwnChange(platform.pasteboard.changeCount()));
    const int writes = platform.pasteboard.writes();
    model.copyClips({});
    EXPECT_EQ(platform.pasteboard.writes(), writes);
}

// Copying back is a use: each copied clip with an identifier gets the time of
// the copy as its last use, whether it went alone or joined with others.
TEST_F(AppModelActionsTest, CopyingClipsMarksEachStoredOneUsed) {
    AppModel& model = started();
    for (const char* text : {"alpha", "beta", "gamma"}) {
        copyText(text);
        poll();
    }
    ASSERT_TRUE(settleUntil([&] { return rows().size() == 3; }));
    const std::vector<Clip> stored = rows();
    std::map<std::int64_t, Date> lastUsed;
    for (const Clip& clip : stored) {
        lastUsed[*clip.id] = clip.lastUsedAt;
    }
    // Reads each row's current last-use time by id, for comparison with the expected map.
    const auto lastUsedNow = [&] {
        std::map<std::int64_t, Date> dates;
        for (const Clip& clip : rows()) {
            dates[*clip.id] = clip.lastUsedAt;
        }
        return dates;
    };
    Clip unsaved;
    unsaved.kind = ClipKind::text;
    unsaved.text = stored[0].text;  // the same content, but not a stored clip

    // The cases run in order on the same model: an id copied again gets a newer time, and ids not
    // copied keep theirs.
    const struct {
        const char* name;
        std::vector<Clip> copied;
    } cases[] = {
        {"one clip", {stored[0]}},
        {"two clips and one without an id", {stored[1], unsaved, stored[2]}},
        {"only a clip without an id", {unsaved}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An hour on makes the new time differ from every earlier one, so a missed update shows.
        platform.clock.advance(std::chrono::hours(1));
        const int writes = platform.pasteboard.writes();
        model.copyClips(c.copied);
        // Several clips still make exactly one pasteboard write.
        EXPECT_EQ(platform.pasteboard.writes(), writes + 1);
        for (const Clip& clip : c.copied) {
            if (clip.id) {
                lastUsed[*clip.id] = platform.clock.now();
            }
        }
        ASSERT_TRUE(settleUntil([&] { return lastUsedNow() == lastUsed; }));
        // Settling again after the condition holds catches a late update that would change the
        // dates once more.
        settle();
        EXPECT_EQ(lastUsedNow(), lastUsed);
    }
    EXPECT_EQ(rows().size(), 3u) << "copying back stores nothing new";
}

// The data directory points at a plain file, so there is no database: copying writes nothing, and
// deleting still calls back, with an empty list.
TEST_F(AppModelActionsTest, NothingIsCopiedOrChangedWithoutAStore) {
    const auto file = data.path() / "file";
    std::ofstream(file) << "x";
    options.dataDirectory = [file] { return file; };
    AppModel& model = makeModel();
    model.start();
    Clip text;
    text.id = 1;
    text.text = "x";
    model.copyClips({text});
    EXPECT_EQ(platform.pasteboard.writes(), 0);
    bool deleted = false;
    model.deleteClips({1}, false, [&](std::vector<Clip> clips) { deleted = clips.empty(); });
    EXPECT_TRUE(deleted);
}

// With `keep` true the rows go but the image files stay, so `restoreClips` can bring back rows
// equal to the originals, ids included.
TEST_F(AppModelActionsTest, DeleteKeepingFilesThenRestoreBringsClipsBackWhole) {
    started();
    captureTwo();
    const auto before = rows();
    const auto deleted = deleteAll(true);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_TRUE(rows().empty());
    const Clip& image = before[0].kind == ClipKind::image ? before[0] : before[1];
    EXPECT_TRUE(filesOf(image));

    bool restored = false;
    model->restoreClips(deleted, [&] { restored = true; });
    ASSERT_TRUE(settleUntil([&] { return restored; }));
    EXPECT_EQ(rows(), before);

    // Unknown identifiers: nothing.
    std::optional<std::vector<Clip>> none;
    // An unknown id still gets its callback, with an empty list.
    model->deleteClips({999}, false, [&](std::vector<Clip> clips) { none = clips; });
    ASSERT_TRUE(settleUntil([&] { return none.has_value(); }));
    EXPECT_TRUE(none->empty());

    // Without `keep` the files are removed too, a moment after the rows.
    deleteAll(false);
    EXPECT_TRUE(settleUntil([&] { return filesGone(image); }));
}

// Files removed behind the library's back between a delete and its undo: a
// row naming them would be a broken clip, so the undo says so instead.
TEST_F(AppModelActionsTest, AnUndoAfterTheFilesWentRestoresNoBrokenClip) {
    started();
    // Inserts a clip straight into the database, writing picture and thumbnail files only when
    // `withFiles` is set; a file clip's text is a file URL.
    const auto stored = [&](ClipKind kind, const std::string& name, bool withFiles) {
        Clip clip;
        clip.kind = kind;
        clip.text = kind == ClipKind::file ? "file:///home/me/" + name + ".png" : name;
        clip.contentHash = name;
        clip.createdAt = clip.lastUsedAt = platform.clock.now();
        if (withFiles) {
            clip.imagePath = "Images/" + name + ".png";
            clip.thumbPath = "Thumbnails/" + name + ".png";
            for (const auto& path : {*clip.imagePath, *clip.thumbPath}) {
                fs::create_directories((data.path() / path).parent_path());
                std::ofstream(data.path() / path) << test::encodeImage(8, 8);
            }
        }
        return model->database()->writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
    };
    const Clip image = stored(ClipKind::image, "gone-image", true);
    const Clip file = stored(ClipKind::file, "gone-picture", true);
    const Clip whole = stored(ClipKind::image, "still-there", true);
    const Clip text = stored(ClipKind::text, "words", false);
    const Clip unthumbed = stored(ClipKind::image, "thumbnail-gone", true);
    const Clip unthumbedFile = stored(ClipKind::file, "file-thumbnail-gone", true);
    // All six are deleted with their files kept. Then files go by hand: the first image and the
    // file clip lose their pictures, the file clip also loses its thumbnail, and the two
    // "thumbnail-gone" clips lose only their thumbnails.
    const auto deleted = deleteAll(true);
    ASSERT_EQ(deleted.size(), 6u);
    for (const Clip& clip : {image, file}) {
        fs::remove(data.path() / *clip.imagePath);
    }
    fs::remove(data.path() / *file.thumbPath);
    fs::remove(data.path() / *unthumbed.thumbPath);
    fs::remove(data.path() / *unthumbedFile.thumbPath);

    bool restored = false;
    model->restoreClips(deleted, [&] { restored = true; });
    ASSERT_TRUE(settleUntil([&] { return restored; }));
    Clip withoutPicture = file;
    withoutPicture.imagePath.reset();
    withoutPicture.thumbPath.reset();
    // Where the picture is still there only the thumbnail is left out.
    Clip withoutThumbnail = unthumbed;
    withoutThumbnail.thumbPath.reset();
    Clip fileWithoutThumbnail = unthumbedFile;
    fileWithoutThumbnail.thumbPath.reset();
    // The image without its picture is not restored at all. The file clip comes back without
    // either path, the two clips without thumbnails lose only `thumbPath`, and the rest come back
    // unchanged.
    EXPECT_EQ(rows(), (std::vector<Clip>{withoutPicture, whole, text, withoutThumbnail,
                                         fileWithoutThumbnail}));
    // The counts follow the removals: 1 image dropped, 1 restored without pictures, 2 restored
    // without thumbnails.
    EXPECT_TRUE(platform.log.contains(
        LogLevel::error, "Could not restore 1 deleted image clips: their image files are gone"));
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info, "Restored 1 deleted clips without their pictures: the files are gone"));
    EXPECT_TRUE(platform.log.contains(
        LogLevel::info, "Restored 2 deleted clips without their thumbnails: the files are gone"));
}

TEST_F(AppModelActionsTest, ClearingTheHistoryKeepsPinnedClipsAndTheirFiles) {
    started();
    captureTwo();
    const auto before = rows();
    const Clip& image = before[0].kind == ClipKind::image ? before[0] : before[1];
    const Clip& text = before[0].kind == ClipKind::image ? before[1] : before[0];
    bool pinned = false;
    // The clear waits until the pin is committed, so it sees the image as pinned.
    model->setPinned(*model->database(), true, {*image.id}, [&] { pinned = true; });
    ASSERT_TRUE(settleUntil([&] { return pinned; }));
    bool cleared = false;
    model->clearHistory([&] { cleared = true; });
    ASSERT_TRUE(settleUntil([&] { return cleared; }));
    // Only the pinned image survives, and its files stay.
    const auto after = rows();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, image.id);
    EXPECT_TRUE(filesOf(image));
    EXPECT_NE(after[0].id, text.id);

    // Once unpinned, a second clear removes it as well, and its files go after the rows.
    model->setPinned(*model->database(), false, {*image.id}, [&] { pinned = false; });
    ASSERT_TRUE(settleUntil([&] { return !pinned; }));
    cleared = false;
    model->clearHistory([&] { cleared = true; });
    ASSERT_TRUE(settleUntil([&] { return cleared; }));
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(settleUntil([&] { return filesGone(image); }));
}

}  // namespace
}  // namespace quillark
