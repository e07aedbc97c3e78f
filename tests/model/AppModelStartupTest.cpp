// Start-up of the application model: its order, its one-time nature, a
// database that cannot be opened, and the publishing rule of its properties.
#include <fstream>

#include "ModelFixture.h"

namespace quillark {
namespace {

using test::ModelFixture;

class AppModelStartupTest : public ModelFixture {};

// Start-up is run through `started()`, and `steps` collects the fixture's names for each step as
// it runs. `onboarded` is set first so this run is one for a user who has finished onboarding.
TEST_F(AppModelStartupTest, StartsItsStepsInOrderOnce) {
    platform.defaults.persistent["onboarded"] = true;
    AppModel& model = started();
    // All nineteen steps, in the order they must run. The database is opened first and the orphan
    // sweep comes last.
    const std::vector<std::string> expected = {
        "openDatabase",      "captureService",    "modelDownloader",    "indexHelper",
        "enableSmartSearch", "retentionLoop",     "watchOCRBacklog",    "watchSourceApps",
        "runImageBackfill",  "captureJobQueue",   "consumeCaptureJobs", "watchWake",
        "watchActivation",   "recentClipsStream", "watchRecentClips",   "recordPreviousApp",
        "watchFrontmostApp", "pasteboardWatcher", "sweepOrphanImages"};
    EXPECT_EQ(steps, expected);
    // The ten long-lived tasks are a subset of the steps, in the same order. One-off steps such as
    // openDatabase, captureService or pasteboardWatcher are not among them.
    EXPECT_EQ(model.tasks(),
              (std::vector<std::string>{"retentionLoop", "watchOCRBacklog", "watchSourceApps",
                                        "runImageBackfill", "consumeCaptureJobs", "watchWake",
                                        "watchActivation", "watchRecentClips", "watchFrontmostApp",
                                        "sweepOrphanImages"}));
    EXPECT_NE(model.database(), nullptr);
    EXPECT_NE(model.imageStore(), nullptr);
    // With the fake's default access value (2), the start line names "Allowed", matching the table
    // in NamesTheAccessBehaviourInTheStartLine.
    EXPECT_TRUE(platform.log.contains(LogLevel::info,
                                      "Capture started; pasteboard access behavior: Allowed"));

    // A second start must be a no-op. It records no step and does not add to the ten tasks.
    steps.clear();
    model.start();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(model.tasks().size(), 10u);
}

TEST_F(AppModelStartupTest, SmartSearchWaitsForOnboardingAndTheUsersWish) {
    // Each pair lacks one of the two conditions: (not onboarded, wanted) and (onboarded, not
    // wanted). In both cases the model must stay notDownloaded.
    for (const auto& [onboarded, wanted] : {std::pair{false, true}, std::pair{true, false}}) {
        // Labels the iteration, for example "01" for not onboarded but wanted.
        SCOPED_TRACE(std::to_string(onboarded) + std::to_string(wanted));
        // A fresh directory and platform on each pass, so one model's stored defaults and data
        // cannot affect the next.
        test::TempDir dir;
        test::FakePlatform fakes;
        fakes.defaults.persistent["onboarded"] = onboarded;
        fakes.defaults.persistent["models.wanted"] = wanted;
        AppModel::Options chosen;
        chosen.dataDirectory = [&] { return dir.path(); };
        AppModel model(fakes.services(), chosen);
        model.start();
        EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    }
}

// The data directory is a regular file, so opening the database fails and start-up must stop at
// its first step.
TEST_F(AppModelStartupTest, ADataFolderThatIsAFileStopsEverything) {
    const auto file = data.path() / "not-a-folder";
    std::ofstream(file) << "x";
    options.dataDirectory = [file] { return file; };
    platform.defaults.persistent["onboarded"] = true;
    AppModel& model = makeModel();
    int errors = 0;
    // Counts emissions, so the check below proves the error is published exactly once.
    QObject::connect(&model, &AppModel::startupErrorChanged, [&] { ++errors; });
    model.start();
    settle();

    ASSERT_TRUE(model.startupError().has_value());
    EXPECT_EQ(errors, 1);
    // The fault line carries the very text kept in `startupError()`.
    EXPECT_TRUE(platform.log.contains(
        LogLevel::fault, "Could not open the clip database: " + *model.startupError()));
    EXPECT_EQ(model.database(), nullptr);
    EXPECT_EQ(model.imageStore(), nullptr);
    EXPECT_TRUE(model.tasks().empty());
    // Only openDatabase ran: no task, service or watcher was started after the failure.
    EXPECT_EQ(steps, std::vector<std::string>{"openDatabase"});
    EXPECT_EQ(model.modelState(), ModelState::notDownloaded());
    EXPECT_FALSE(platform.workspace.hasActivationHandler());
    // With no database there is no stream to search, and the call returns null instead of failing.
    EXPECT_EQ(model.searchStream("", {}, ClipSort::lastUsed, 10), nullptr);

    // No watcher: a copy is never looked at.
    const int reads = platform.pasteboard.changeCountReads();
    // An outside copy, then five virtual seconds. If the pasteboard watcher were running it would
    // have read the change count in that time.
    platform.pasteboard.copyFromOutside(
        {PasteboardEntry{std::string(PasteboardType::string), "x"}});
    platform.main.advance(std::chrono::seconds(5));
    EXPECT_EQ(platform.pasteboard.changeCountReads(), reads);
}

TEST_F(AppModelStartupTest, NamesTheAccessBehaviourInTheStartLine) {
    // The numbers 0 to 3 have names. Any other value, above the range (7) or below it (-1), is
    // logged as "Unknown".
    for (const auto& [value, name] :
         std::vector<std::pair<int, std::string>>{{0, "Not yet decided"},
                                                  {1, "Ask each time"},
                                                  {2, "Allowed"},
                                                  {3, "Denied"},
                                                  {7, "Unknown"},
                                                  {-1, "Unknown"}}) {
        test::TempDir dir;
        test::FakePlatform fakes;
        fakes.access.value = value;
        AppModel::Options chosen;
        chosen.dataDirectory = [&] { return dir.path(); };
        AppModel model(fakes.services(), chosen);
        // The access behaviour is read when the model is built, before `start()`.
        EXPECT_EQ(model.accessBehavior(), value);
        model.start();
        EXPECT_TRUE(fakes.log.contains(LogLevel::info,
                                       "Capture started; pasteboard access behavior: " + name))
            << value;
    }
}

// Each property tells its observers only of a different value.
TEST_F(AppModelStartupTest, PropertiesNotifyOnlyOnChange) {
    AppModel& model = makeModel();
    std::map<std::string, int> told;
    // Connects a counter for one signal. `told` is captured by reference and `name` by value, so
    // each lambda increments its own key.
    const auto count = [&](auto signal, const char* name) {
        QObject::connect(&model, signal, [&told, name] { ++told[name]; });
    };
    count(&AppModel::accessBehaviorChanged, "access");
    count(&AppModel::recentClipsChanged, "recent");
    count(&AppModel::modelStateChanged, "state");
    count(&AppModel::unindexedCountChanged, "unindexed");
    count(&AppModel::imageModelProgressChanged, "image");
    count(&AppModel::sourceAppsChanged, "sources");
    count(&AppModel::statusTextsChanged, "texts");

    // The model already holds the fake's value 2, so only the change to 3 notifies. Setting 2
    // again and then 3 again count for nothing.
    model.setAccessBehavior(2);
    model.setAccessBehavior(3);
    model.setAccessBehavior(3);
    EXPECT_EQ(told["access"], 1);

    Clip a;
    a.id = 1;
    a.text = "a";
    Clip b;
    b.id = 2;
    b.text = "b";
    // An equal list does not notify.
    model.setRecentClips({a, b});
    model.setRecentClips({a, b});
    EXPECT_EQ(told["recent"], 1);
    // The same clips in a different order count as a change.
    model.setRecentClips({b, a});
    EXPECT_EQ(told["recent"], 2);
    // The same ids and the same order, but one clip's pinned field differs. Clips are compared by
    // their fields, not by their ids alone.
    b.pinned = true;
    model.setRecentClips({b, a});
    EXPECT_EQ(told["recent"], 3);

    model.setSourceApps({{"org.a", "A"}});
    model.setSourceApps({{"org.a", "A"}});
    // An app name that becomes empty (nullopt) is a change: the count is 2, not 1.
    model.setSourceApps({{"org.a", std::nullopt}});
    EXPECT_EQ(told["sources"], 2);

    // notDownloaded is the initial state and is silent. failed("x"), failed("y") and
    // downloading(0.25) notify, and each repeat is silent, which gives 3.
    model.setModelState(ModelState::notDownloaded());
    model.setModelState(ModelState::failed("x"));
    model.setModelState(ModelState::failed("x"));
    model.setModelState(ModelState::failed("y"));
    model.setModelState(ModelState::downloading(0.25));
    model.setModelState(ModelState::downloading(0.25));
    EXPECT_EQ(told["state"], 3);

    // The count starts at 0, so only the move to 4 notifies.
    model.setUnindexedCount(0);
    model.setUnindexedCount(4);
    model.setUnindexedCount(4);
    EXPECT_EQ(told["unindexed"], 1);

    // Progress starts empty. 0.5 and the return to empty notify, which gives 2.
    model.setImageModelProgress(std::nullopt);
    model.setImageModelProgress(0.5);
    model.setImageModelProgress(0.5);
    model.setImageModelProgress(std::nullopt);
    EXPECT_EQ(told["image"], 2);
    // The status texts change once per state, count and progress notification: 3 + 1 + 2. Access,
    // recent clips and source apps never move them.
    EXPECT_EQ(told["texts"], 3 + 1 + 2);
}

// The estimate runs after every assignment of the state, also an equal one.
TEST_F(AppModelStartupTest, AnEqualModelStateStillRecomputesTheEstimate) {
    AppModel& model = makeModel();
    int stateTold = 0;
    int secondsTold = 0;
    QObject::connect(&model, &AppModel::modelStateChanged, [&] { ++stateTold; });
    QObject::connect(&model, &AppModel::downloadSecondsLeftChanged, [&] { ++secondsTold; });

    // Progress moves from 0.25 to 0.5 in ten virtual seconds, which is enough to produce an
    // estimate.
    model.setModelState(ModelState::downloading(0.25));
    platform.clock.advance(std::chrono::seconds(10));
    model.setModelState(ModelState::downloading(0.5));
    ASSERT_TRUE(model.downloadSecondsLeft().has_value());
    const double first = *model.downloadSecondsLeft();
    EXPECT_EQ(stateTold, 2);

    // Ten more seconds with no progress. The state is equal and silent, yet the estimate is
    // recomputed and grows.
    platform.clock.advance(std::chrono::seconds(10));
    model.setModelState(ModelState::downloading(0.5));
    EXPECT_EQ(stateTold, 2);
    EXPECT_EQ(secondsTold, 2);
    EXPECT_GT(*model.downloadSecondsLeft(), first);
}

TEST_F(AppModelStartupTest, SettingsSignalEachChangeAndEveryExclusionEdit) {
    AppModel& model = makeModel();
    int paused = 0;
    int excluded = 0;
    QObject::connect(&model.settings(), &ObservableSettings::isPausedChanged, [&] { ++paused; });
    QObject::connect(&model.settings(), &ObservableSettings::excludedBundleIDsChanged,
                     [&] { ++excluded; });
    // Paused starts false. True notifies, the repeated true is silent and false notifies again,
    // which gives 2.
    model.settings().setIsPaused(true);
    model.settings().setIsPaused(true);
    model.settings().setIsPaused(false);
    EXPECT_EQ(paused, 2);
    // Every exclusion edit notifies, even inserting "org.a" again or removing "org.b", which is
    // absent. That gives 3.
    model.settings().insertExcludedBundleID("org.a");
    model.settings().insertExcludedBundleID("org.a");
    model.settings().removeExcludedBundleID("org.b");
    EXPECT_EQ(excluded, 3);
    // Assigning the whole set notifies only when it differs; {"org.a"} is already the set.
    model.settings().setExcludedBundleIDs({"org.a"});
    EXPECT_EQ(excluded, 3);
}

}  // namespace
}  // namespace quillark
