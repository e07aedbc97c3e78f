/*
 * Tests the OCR backfill pass, which takes picture clips whose ocr_text is still unset, newest
 * first, hands the client their full paths from ImageStore, and saves the text it gets back. A
 * scripted client answers by file name, records each request and runs a hook before answering.
 * That hook lets tests request a stop, delete a clip or break the database in the middle of a
 * request. The tests check which outcomes mark a clip done (text, or empty text after a failure)
 * and which leave it waiting (recognition unavailable, a stop, a refused save).
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "capture/OcrBackfill.h"
#include "fakes/MemoryLog.h"
#include "store/AppDatabase.h"
#include "store/ImageStore.h"
#include "store/StoreTestSupport.h"

namespace quillark {
namespace {

using test::at;
using test::insert;
using test::MemoryLog;
using test::TempDir;

// Answers by file name; records the order of the requests.
class ScriptedOcr final : public OcrClient {
  public:
    std::string recognizeText(const std::string& imagePath) override {
        const std::string name = std::filesystem::path(imagePath).filename().string();
        // The request is recorded and the hook runs before any answer or throw, so the hook's
        // effects are in place when the pass handles the result.
        requests.push_back(imagePath);
        if (onRequest) {
            onRequest(name);
        }
        // Unavailability wins over any scripted answer.
        if (unavailable) {
            throw TextRecognitionUnavailable("the index helper can't be started");
        }
        auto it = answers.find(name);
        // A name with no answer fails as an unreadable image would.
        if (it == answers.end()) {
            throw std::runtime_error("Can't read the image");
        }
        return it->second;
    }

    std::map<std::string, std::string> answers;
    std::vector<std::string> requests;
    std::function<void(const std::string&)> onRequest;
    bool unavailable = false;
};

class OcrBackfillTest : public ::testing::Test {
  protected:
    // The image store gets no codec; these tests only use it to turn stored paths into the full
    // paths the client receives.
    OcrBackfillTest() : database_(dir_.path()), images_(dir_.path(), nullptr) {}

    std::int64_t addPicture(const std::string& name, ClipKind kind = ClipKind::image) {
        Clip clip;
        // next_ grows with each call, so a picture added later is newer.
        clip.createdAt = clip.lastUsedAt = at(next_);
        clip.kind = kind;
        clip.imagePath = "Images/" + name;
        clip.thumbPath = "Thumbnails/" + name;
        clip.contentHash = "hash:" + name;
        // File clips also carry a file path as text, and they still wait for OCR.
        if (kind == ClipKind::file) {
            clip.text = "/home/me/" + name;
        }
        ++next_;
        return *insert(database_, clip).id;
    }

    // nullopt means ocr_text is still unset and the clip waits; an empty string means it is done.
    std::optional<std::string> ocrTextOf(std::int64_t id) {
        return database_.writer().read([&](Connection& db) {
            return db.fetchValue<std::string>("SELECT ocr_text FROM clips WHERE id = ?", id);
        });
    }
    std::int64_t pending() {
        return database_.writer().read(
            [](Connection& db) { return OcrBackfill::pendingOCRCount(db); });
    }
    // A default stop token never requests a stop.
    void run(std::stop_token stop = {}) {
        OcrBackfill::runOCRBackfill(database_, images_, ocr_, logger_, stop);
    }

    TempDir dir_;
    AppDatabase database_;
    ImageStore images_;
    ScriptedOcr ocr_;
    MemoryLog log_;
    Logger logger_{log_, LogCategory::indexing};
    std::int64_t next_ = 0;
};

TEST_F(OcrBackfillTest, RecognisesWaitingPicturesNewestFirst) {
    const auto older = addPicture("older.png");
    const auto blank = addPicture("blank.png");
    const auto imported = addPicture("imported.png", ClipKind::file);
    // A text clip has no picture, so only three of the four clips wait.
    insert(database_, test::textClip("no picture", at(100)));
    ocr_.answers = {{"older.png", "first line\nsecond line"},
                    {"blank.png", ""},
                    {"imported.png", "from a file"}};
    EXPECT_EQ(pending(), 3);

    run();

    ASSERT_EQ(ocr_.requests.size(), 3u);
    // imported was added last, so it is newest and asked first; older was added first and is asked
    // last.
    EXPECT_EQ(ocr_.requests[0], (dir_.path() / "Images" / "imported.png").string());
    EXPECT_EQ(ocr_.requests[2], (dir_.path() / "Images" / "older.png").string());
    EXPECT_EQ(ocrTextOf(older), "first line\nsecond line");
    // An empty answer is still a result and marks the clip done.
    EXPECT_EQ(ocrTextOf(blank), "");
    EXPECT_EQ(ocrTextOf(imported), "from a file");
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(OcrBackfillTest, FailedRecognitionStoresEmptyTextOncePerClip) {
    const auto a = addPicture("a.png");
    const auto b = addPicture("b.png");
    run();  // no answers: every request fails
    EXPECT_EQ(ocrTextOf(a), "");
    EXPECT_EQ(ocrTextOf(b), "");
    EXPECT_EQ(pending(), 0);
    // Each failure is logged once as an error naming the clip id and the client's message.
    EXPECT_TRUE(log_.contains(
        LogLevel::error, "OCR failed for clip " + std::to_string(a) + ": Can't read the image"));
    EXPECT_TRUE(log_.contains(
        LogLevel::error, "OCR failed for clip " + std::to_string(b) + ": Can't read the image"));
    EXPECT_EQ(log_.entries().size(), 2u);
    // Nothing is retried.
    run();
    // The count stays at 2 because the stored empty text marks both clips done.
    EXPECT_EQ(ocr_.requests.size(), 2u);
}

TEST_F(OcrBackfillTest, UnavailableRecognitionMarksNothing) {
    const auto a = addPicture("a.png");
    addPicture("b.png");
    ocr_.unavailable = true;
    run();
    // The pass stops at the first unavailable request instead of trying b, and logs one line.
    EXPECT_EQ(ocr_.requests.size(), 1u);
    EXPECT_EQ(pending(), 2);
    EXPECT_FALSE(ocrTextOf(a).has_value());
    EXPECT_EQ(log_.entries().size(), 1u);

    // Once recognition works again, a later pass does them all.
    ocr_.unavailable = false;
    ocr_.answers = {{"a.png", "A"}, {"b.png", "B"}};
    run();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(ocrTextOf(a), "A");
}

TEST_F(OcrBackfillTest, CancellingBetweenClipsLeavesTheNextOneWaiting) {
    const auto older = addPicture("older.png");
    const auto newer = addPicture("newer.png");
    ocr_.answers = {{"older.png", "old"}, {"newer.png", "new"}};
    std::stop_source stop;
    // The stop is requested while the newer clip is being recognised, so the pass ends before
    // asking for the older one.
    ocr_.onRequest = [&](const std::string&) { stop.request_stop(); };
    run(stop.get_token());
    EXPECT_EQ(ocrTextOf(newer), "new");  // the clip in progress is finished
    EXPECT_FALSE(ocrTextOf(older).has_value());
    EXPECT_EQ(ocr_.requests.size(), 1u);
}

// Quitting ends the helper in the middle of a request: the request fails,
// but the picture is not to blame and waits for the next pass.
TEST_F(OcrBackfillTest, ARequestCutShortByTheStopLeavesThePictureWaiting) {
    const auto picture = addPicture("picture.png");
    std::stop_source stop;
    ocr_.onRequest = [&](const std::string&) { stop.request_stop(); };
    run(stop.get_token());  // no answer: the request fails
    EXPECT_FALSE(ocrTextOf(picture).has_value());
    EXPECT_EQ(pending(), 1);
    // A failure while a stop is requested is not logged.
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(OcrBackfillTest, DeletedClipIsNoFailureAndAFailedSaveEndsThePass) {
    const auto kept = addPicture("kept.png");
    const auto deleted = addPicture("deleted.png");
    ocr_.answers = {{"kept.png", "kept"}, {"deleted.png", "gone"}};
    ocr_.onRequest = [&](const std::string& name) {
        if (name == "deleted.png") {
            // The clip is deleted during its own request, so its save has no row to update, and
            // the pass treats that as no failure.
            database_.writer().write(
                [&](Connection& db) { AppDatabase::deleteIDs(db, {deleted}); });
        }
    };
    run();
    EXPECT_EQ(ocrTextOf(kept), "kept");
    EXPECT_TRUE(log_.entries().empty());

    // The clips table vanishing under the pass: the save fails, the pass ends.
    addPicture("last.png");
    addPicture("never.png");
    ocr_.answers = {{"never.png", "x"}, {"last.png", "y"}};
    ocr_.onRequest = [&](const std::string&) {
        // Dropping the table during the first request makes that clip's save fail.
        database_.writer().write([](Connection& db) { db.executeScript("DROP TABLE clips"); });
    };
    run();
    // Three requests in all: the first pass made two, and in this pass only never.png, the newest,
    // was asked before its failed save ended the pass.
    EXPECT_EQ(ocr_.requests.size(), 3u);
    EXPECT_TRUE(log_.contains(LogLevel::error, "Could not save OCR text: "));
}

// A database that refuses the update (read-only, full, a trigger): the pass
// ends at its first save with one line, and the picture keeps waiting.
TEST_F(OcrBackfillTest, ARefusedSaveEndsThePassWithOneLineAndLeavesThePictureWaiting) {
    const auto older = addPicture("older.png");
    const auto newer = addPicture("newer.png");
    ocr_.answers = {{"older.png", "a"}, {"newer.png", "b"}};
    // The trigger aborts any update of ocr_text, so every save is refused.
    database_.writer().write([](Connection& db) {
        db.executeScript(
            "CREATE TRIGGER refuse BEFORE UPDATE OF ocr_text ON clips "
            "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
    });
    // The return value reports that the pass ended by failure.
    EXPECT_EQ(OcrBackfill::runOCRBackfill(database_, images_, ocr_, logger_),
              OcrBackfill::PassEnd::failed);
    // Only newer was asked; the pass ended at its refused save.
    EXPECT_EQ(ocr_.requests.size(), 1u);
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_TRUE(log_.contains(LogLevel::error, "Could not save OCR text: "));
    EXPECT_FALSE(ocrTextOf(newer).has_value());
    EXPECT_FALSE(ocrTextOf(older).has_value());
    EXPECT_EQ(pending(), 2);
}

}  // namespace
}  // namespace quillark
