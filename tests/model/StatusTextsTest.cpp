// The Smart search status texts and the time-left wording, as tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/StatusTexts.h"

namespace quillark {
namespace {

namespace S = StatusTexts;
using std::nullopt;

constexpr double T = S::textModelBytes;
constexpr double I = S::visionEncoderBytes;

TEST(StatusTextsTest, SearchStatus) {
    struct Case {
        ModelState state;
        std::int64_t unindexed;
        std::optional<double> image;
        std::string text;
    };
    // Percentages are cut, not rounded: 0.999 shows 99%. The unindexed count only matters once
    // ready, and it outranks the image model's progress.
    const std::vector<Case> cases = {
        {ModelState::downloading(0.5), 0, nullopt, "Downloading search model… 50%"},
        {ModelState::downloading(0.999), 3, nullopt, "Downloading search model… 99%"},
        {ModelState::failed("boom"), 0, nullopt, "Smart search unavailable · keyword search only"},
        {ModelState::notDownloaded(), 0, nullopt, "Smart search off · keyword search only"},
        {ModelState::loading(), 0, nullopt, "Loading search model…"},
        {ModelState::ready(), 1, 0.5, "Indexing 1 clips…"},
        {ModelState::ready(), 0, 1.0, "Downloading image model… 100%"},
        {ModelState::ready(), 0, 0.25, "Downloading image model… 25%"},
        {ModelState::ready(), 0, nullopt, "Smart search ready"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::searchStatusText(c.state, c.unindexed, c.image), c.text);
    }
}

TEST(StatusTextsTest, OverallProgress) {
    // While the text model downloads, the overall fraction is its share of all bytes: T × 0.5 / (T
    // + I).
    EXPECT_DOUBLE_EQ(*S::overallProgress(ModelState::downloading(0.5), nullopt), T * 0.5 / (T + I));
    // A finished text download is exactly the text model's share of the total bytes.
    EXPECT_NEAR(*S::overallProgress(ModelState::downloading(1), nullopt), 0.358348, 1e-6);
    EXPECT_EQ(S::overallProgress(ModelState::ready(), 1.0), 1.0);
    // Once ready the text model counts in full and the vision encoder adds its fraction of its own
    // bytes.
    EXPECT_DOUBLE_EQ(*S::overallProgress(ModelState::ready(), 0.25), (I * 0.25 + T) / (T + I));
    for (const auto& state : {ModelState::ready(), ModelState::loading(),
                              ModelState::notDownloaded(), ModelState::failed("x")}) {
        // Without an image fraction there is no progress in any state but downloading.
        EXPECT_EQ(S::overallProgress(state, nullopt), nullopt);
    }
    // An image fraction is ignored while the text model loads.
    EXPECT_EQ(S::overallProgress(ModelState::loading(), 0.5), nullopt);
}

TEST(StatusTextsTest, ModelStatus) {
    struct Case {
        ModelState state;
        std::optional<double> image;
        std::optional<double> secondsLeft;
        std::string text;
    };
    // The percentage is the overall progress: downloading(0.5) gives 0.5 × 0.358348 ≈ 0.179, shown
    // as 17%, and ready with image 0.0 gives 0.358, shown as 35%. Under 50 s left reads "less than
    // a minute"; from 50 s the time-left wording is used.
    const std::vector<Case> cases = {
        {ModelState::failed("The search model couldn't load"), nullopt, nullopt,
         "The search model couldn't load"},
        {ModelState::notDownloaded(), nullopt, nullopt, "Model not downloaded"},
        {ModelState::loading(), nullopt, nullopt, "Loading the model…"},
        {ModelState::ready(), nullopt, nullopt, "Model ready"},
        {ModelState::ready(), 1.0, nullopt, "Preparing the image model…"},
        {ModelState::ready(), 0.0, nullopt, "Downloading the model · 35%…"},
        {ModelState::downloading(0.5), nullopt, nullopt, "Downloading the model · 17%…"},
        {ModelState::downloading(0.5), nullopt, 49.9,
         "Downloading the model · 17% · less than a minute left"},
        {ModelState::downloading(0.5), nullopt, 50,
         "Downloading the model · 17% · about 50 s left"},
        {ModelState::downloading(0.5), nullopt, 89.5,
         "Downloading the model · 17% · about 90 s left"},
        {ModelState::downloading(0.5), nullopt, 90,
         "Downloading the model · 17% · about 2 min left"},
        {ModelState::downloading(0.5), nullopt, 149,
         "Downloading the model · 17% · about 2 min left"},
        {ModelState::downloading(0.5), nullopt, 150,
         "Downloading the model · 17% · about 3 min left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::modelStatusText(c.state, c.image, c.secondsLeft), c.text);
    }
}

TEST(StatusTextsTest, TimeLeft) {
    // Below 90 s, seconds are rounded half up (0.5 gives 1 s, 89.5 gives 90 s). From 90 s it is
    // minutes rounded half up: 90/60 = 1.5 gives 2, 149/60 ≈ 2.48 gives 2, 150/60 = 2.5 gives 3.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.4, "0 s"},  {0.5, "1 s"},   {75, "75 s"},   {89.4, "89 s"}, {89.5, "90 s"},
        {90, "2 min"}, {149, "2 min"}, {150, "3 min"}, {240, "4 min"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(S::formatTimeLeft(seconds), text) << seconds;
    }
}

}  // namespace
}  // namespace quillark
