// The lines the model writes when a write to the database fails, each made to
// fail for real by a trigger that refuses it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ModelFixture.h"
#include "StubIndexHelper.h"
#include "support/Images.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

struct FailureCase {
    const char* name;
    // When the trigger refuses the write.
    const char* refused;
    // What the user or the model does that writes.
    std::function<void(test::FakePlatform&, AppModel&)> act;
    LogCategory category;
    // The whole line; none when the failure is dropped without one.
    std::optional<std::string> line;
};

class AppModelFailureLogTest : public test::ModelFixture,
                               public ::testing::WithParamInterface<FailureCase> {
  protected:
    // One text clip and one picture waiting for its text, stored before the
    // model starts, then the trigger.
    void prepare(const char* refused) {
        fs::create_directories(data.path() / "Images");
        std::ofstream(data.path() / "Images" / "a.png", std::ios::binary)
            << test::encodeImage(30, 20);
        AppDatabase database(data.path());
        database.writer().write([&](Connection& db) {
            Clip text;
            text.text = "stored text";
            text.contentHash = "text";
            text.createdAt = text.lastUsedAt = platform.clock.now();
            AppDatabase::insertClip(db, text);
            Clip picture;
            picture.kind = ClipKind::image;
            picture.imagePath = "Images/a.png";
            picture.contentHash = "picture";
            picture.createdAt = picture.lastUsedAt = platform.clock.now();
            AppDatabase::insertClip(db, picture);
            db.execute(std::string("CREATE TRIGGER refuse ") + refused +
                       " BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
        });
    }
    std::vector<LogEntry> errors() const {
        std::vector<LogEntry> found;
        for (const LogEntry& entry : platform.log.entries()) {
            if (entry.level == LogLevel::error) {
                found.push_back(entry);
            }
        }
        return found;
    }
};

TEST_P(AppModelFailureLogTest, LogsWhatFailedWithTheDatabasesWords) {
    const FailureCase& c = GetParam();
    prepare(c.refused);
    auto helper = std::make_shared<test::StubIndexHelper>();
    helper->onText([](const std::string&) { return std::string("words"); });
    options.indexHelper = helper;
    // Not settled to the end: a refused write may be tried again and again.
    AppModel& model = makeModel();
    model.start();
    c.act(platform, model);
    if (!c.line) {
        settleUntil([] { return false; }, std::chrono::milliseconds(500));
        EXPECT_TRUE(errors().empty()) << errors().front().fullMessage;
        return;
    }
    ASSERT_TRUE(settleUntil([&] { return !errors().empty(); }));
    const LogEntry line = errors().front();
    EXPECT_EQ(line.fullMessage, *c.line);
    EXPECT_EQ(line.category, c.category);
    EXPECT_EQ(rows().size(), 2u) << "nothing stored is lost";
}

// The stored text clip.
constexpr std::int64_t kTextId = 1;

const FailureCase kFailures[] = {
    {"StoringACopy", "BEFORE INSERT ON clips",
     [](test::FakePlatform& platform, AppModel&) {
         platform.pasteboard.copyFromOutside(
             {PasteboardEntry{std::string(PasteboardType::string), "a new copy"}});
         platform.main.advance(std::chrono::milliseconds(1000));
     },
     LogCategory::capture, "Could not store clip: the disk refused"},
    {"Pinning", "BEFORE UPDATE OF pinned ON clips",
     [](test::FakePlatform&, AppModel& model) {
         model.setPinned(*model.database(), true, {kTextId});
     },
     LogCategory::app, "Could not pin clips: the disk refused"},
    {"Deleting", "BEFORE DELETE ON clips",
     [](test::FakePlatform&, AppModel& model) { model.deleteClips({kTextId}, false); },
     LogCategory::app, "Could not delete clips: the disk refused"},
    {"ClearingTheHistory", "BEFORE DELETE ON clips",
     [](test::FakePlatform&, AppModel& model) { model.clearHistory(); }, LogCategory::app,
     "Could not clear history: the disk refused"},
    // An undo that could not put the clips back.
    {"RestoringDeletedClips", "BEFORE INSERT ON clips",
     [](test::FakePlatform& platform, AppModel& model) {
         Clip clip;
         clip.id = 50;
         clip.text = "deleted text";
         clip.contentHash = "deleted";
         clip.createdAt = clip.lastUsedAt = platform.clock.now();
         model.restoreClips({clip});
     },
     LogCategory::app, "Could not restore clips: the disk refused"},
    {"SavingRecognisedText", "BEFORE UPDATE OF ocr_text ON clips",
     [](test::FakePlatform&, AppModel&) {}, LogCategory::indexing,
     "Could not save OCR text: the disk refused"},
    // Marking a copied clip used is a convenience: its failure is dropped.
    {"MarkingACopiedClipUsed", "BEFORE UPDATE OF last_used_at ON clips",
     [](test::FakePlatform&, AppModel& model) {
         Clip clip;
         clip.id = kTextId;
         clip.text = "stored text";
         model.copyClips({clip});
     },
     LogCategory::app, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Writes, AppModelFailureLogTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillark
