#include <gtest/gtest.h>

#include <limits>

#include "fakes/FakeClock.h"
#include "fakes/MemoryUserDefaults.h"
#include "store/CaptureSettings.h"
#include "store/ShortcutNames.h"

namespace quillark {
namespace {

using Property = CaptureSettings::Property;

class CaptureSettingsTest : public ::testing::Test {
  protected:
    test::MemoryUserDefaults defaults;
    test::FakeClock clock;
};

TEST_F(CaptureSettingsTest, FirstLaunchReadsDefaultsAndWritesNothing) {
    CaptureSettings settings(defaults, clock);
    EXPECT_FALSE(settings.isPaused());
    EXPECT_TRUE(settings.excludedBundleIDs().empty());
    EXPECT_FALSE(settings.onboarded());
    EXPECT_TRUE(settings.modelsWanted());
    EXPECT_FALSE(settings.showInDock());
    EXPECT_EQ(settings.retentionDays(), 30);
    EXPECT_EQ(settings.maxClips(), 0);
    EXPECT_EQ(settings.maxMegabytes(), 0);
    EXPECT_EQ(defaults.writes, 0);
    EXPECT_TRUE(defaults.persistent.empty());
}

TEST_F(CaptureSettingsTest, ReadsStoredValues) {
    defaults.persistent = {{"capture.isPaused", true},
                           {"capture.excludedBundleIDs", std::vector<std::string>{"b", "a", "b"}},
                           {"models.wanted", false},
                           {"history.retentionDays", std::int64_t{0}},
                           {"history.maxMegabytes", std::int64_t{7}}};
    CaptureSettings settings(defaults, clock);
    EXPECT_TRUE(settings.isPaused());
    EXPECT_EQ(settings.excludedBundleIDs(), (std::set<std::string>{"a", "b"}));
    EXPECT_FALSE(settings.modelsWanted());
    EXPECT_EQ(settings.retentionDays(), 0);
    EXPECT_EQ(settings.maxMegabytes(), 7);
}

TEST_F(CaptureSettingsTest, EveryAssignmentWritesButOnlyChangesNotify) {
    CaptureSettings settings(defaults, clock);
    std::vector<Property> told;
    auto observation = settings.observe([&](Property p) { told.push_back(p); });

    settings.setIsPaused(false);
    EXPECT_EQ(defaults.writes, 1);
    EXPECT_EQ(defaults.boolValue("capture.isPaused"), false);
    EXPECT_TRUE(defaults.hasPersistentValue("capture.isPaused"));
    EXPECT_TRUE(told.empty());

    settings.setIsPaused(true);
    settings.setRetentionDays(30);
    settings.setMaxClips(200);
    settings.setShowInDock(true);
    EXPECT_EQ(told, (std::vector<Property>{Property::isPaused, Property::maxClips,
                                           Property::showInDock}));
    EXPECT_EQ(defaults.integerValue("history.retentionDays"), 30);
    EXPECT_TRUE(defaults.hasPersistentValue("history.retentionDays"));
    EXPECT_EQ(defaults.integerValue("history.maxClips"), 200);
    EXPECT_EQ(defaults.writes, 5);

    observation.cancel();
    settings.setOnboarded(true);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(defaults.boolValue("onboarded"), true);
}

TEST_F(CaptureSettingsTest, ExcludedIdentifiersAreStoredSorted) {
    defaults.persistent["capture.excludedBundleIDs"] = std::string("not an array");
    CaptureSettings settings(defaults, clock);
    EXPECT_TRUE(settings.excludedBundleIDs().empty());
    int told = 0;
    auto observation = settings.observe([&](Property) { ++told; });

    settings.insertExcludedBundleID("org.zeta.App");
    settings.insertExcludedBundleID("com.alpha.App");
    EXPECT_EQ(defaults.stringArrayValue("capture.excludedBundleIDs"),
              (std::vector<std::string>{"com.alpha.App", "org.zeta.App"}));
    // An insertion or removal that leaves the set as it was is told all the same.
    settings.insertExcludedBundleID("com.alpha.App");
    EXPECT_EQ(told, 3);

    settings.removeExcludedBundleID("org.zeta.App");
    settings.removeExcludedBundleID("com.alpha.App");
    settings.removeExcludedBundleID("com.alpha.App");
    EXPECT_EQ(told, 6);
    EXPECT_TRUE(defaults.hasPersistentValue("capture.excludedBundleIDs"));
    EXPECT_EQ(defaults.stringArrayValue("capture.excludedBundleIDs"), std::vector<std::string>{});

    settings.setExcludedBundleIDs({"b", "a"});
    EXPECT_EQ(defaults.stringArrayValue("capture.excludedBundleIDs"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(told, 7);
}

TEST_F(CaptureSettingsTest, RetentionFollowsTheLimits) {
    CaptureSettings settings(defaults, clock);
    settings.setRetentionDays(1);
    settings.setMaxMegabytes(500);
    Retention policy = settings.retention();
    EXPECT_EQ(policy.cutoff, clock.now() - std::chrono::seconds(86'400));
    EXPECT_FALSE(policy.maxClips);
    EXPECT_EQ(policy.maxBytes, 500'000'000);

    // The cut-off moves with the clock.
    clock.advance(std::chrono::hours(5));
    EXPECT_EQ(settings.retention().cutoff, clock.now() - std::chrono::seconds(86'400));

    for (std::int64_t none : {std::int64_t{0}, std::int64_t{-5}}) {
        settings.setRetentionDays(none);
        settings.setMaxClips(none);
        settings.setMaxMegabytes(none);
        EXPECT_EQ(settings.retention(), Retention{});
    }
    settings.setMaxClips(1);
    EXPECT_EQ(settings.retention().maxClips, 1);
}

TEST_F(CaptureSettingsTest, HugeEditedLimitsDoNotOverflow) {
    constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
    defaults.persistent = {{"history.maxMegabytes", kLargest}, {"history.retentionDays", kLargest}};
    CaptureSettings settings(defaults, clock);
    const Retention policy = settings.retention();
    EXPECT_EQ(policy.maxBytes, kLargest);
    EXPECT_EQ(policy.cutoff, Clock::WallTime{});

    settings.setMaxMegabytes(kLargest / 1'000'000);
    EXPECT_EQ(settings.retention().maxBytes, kLargest / 1'000'000 * 1'000'000);
    settings.setMaxMegabytes(kLargest / 1'000'000 + 1);
    EXPECT_EQ(settings.retention().maxBytes, kLargest);
}

TEST(ShortcutNames, AreTheRegistryNames) {
    EXPECT_EQ(shortcuts::quickSearch, "quickSearch");
    EXPECT_EQ(shortcuts::pauseCapture, "pauseCapture");
    EXPECT_EQ(shortcuts::quickSearchDefault, "Ctrl+Alt+V");
}

}  // namespace
}  // namespace quillark
