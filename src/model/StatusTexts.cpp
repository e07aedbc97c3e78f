/*
 * Maps the Smart search model state, the count of unindexed clips, the image model's download
 * fraction and an estimated time left to one-line status strings. The search line and the model
 * line are built independently. The model line goes through overallProgress, which weights the two
 * downloads by their byte sizes so that one percentage spans both files.
 */
#include "model/StatusTexts.h"

#include <cmath>

namespace quillark::StatusTexts {
namespace {

// A fraction as a whole percentage, truncated toward zero (0.999 is 99).
std::string percent(double fraction) {
    // Negative fractions also truncate toward zero, and nothing clamps the result, so 1.2 shows as
    // 120%.
    return std::to_string(static_cast<long long>(fraction * 100.0)) + "%";
}

std::string wholeNumber(double value) {
    return std::to_string(static_cast<long long>(std::round(value)));
}

}  // namespace

std::string searchStatusText(const ModelState& state, std::int64_t unindexedCount,
                             std::optional<double> imageModelProgress) {
    switch (state.kind()) {
        case ModelState::Case::downloading:
            return "Downloading search model\u2026 " + percent(state.fraction());
        case ModelState::Case::failed:
            return "Smart search unavailable \u00b7 keyword search only";
        case ModelState::Case::notDownloaded:
            return "Smart search off \u00b7 keyword search only";
        case ModelState::Case::loading:
            return "Loading search model\u2026";
        case ModelState::Case::ready:
            break;
    }
    // In the ready state, indexing outranks the image model's download, so that download is
    // reported only once no clip is left unindexed.
    if (unindexedCount > 0) {
        return "Indexing " + std::to_string(unindexedCount) + " clips\u2026";
    }
    if (imageModelProgress) {
        return "Downloading image model\u2026 " + percent(*imageModelProgress);
    }
    return "Smart search ready";
}

std::optional<double> overallProgress(const ModelState& state,
                                      std::optional<double> imageModelProgress) {
    // Example: the total is 864,676,480 bytes. A text download at 0.5 gives about 0.179, and once
    // ready, an image fraction of 0.5 gives about 0.679.
    constexpr double total = textModelBytes + visionEncoderBytes;
    if (state.is(ModelState::Case::downloading)) {
        return textModelBytes * state.fraction() / total;
    }
    if (state.is(ModelState::Case::ready) && imageModelProgress) {
        return (visionEncoderBytes * *imageModelProgress + textModelBytes) / total;
    }
    return std::nullopt;
}

std::string modelStatusText(const ModelState& state, std::optional<double> imageModelProgress,
                            std::optional<double> downloadSecondsLeft) {
    const auto progress = overallProgress(state, imageModelProgress);
    if (!progress) {
        switch (state.kind()) {
            case ModelState::Case::failed:
                return state.message();
            case ModelState::Case::notDownloaded:
                return "Model not downloaded";
            case ModelState::Case::loading:
                return "Loading the model\u2026";
            case ModelState::Case::ready:
                return "Model ready";
            case ModelState::Case::downloading:
                return "Downloading the model\u2026";
        }
    }
    // Reached when the image fraction is 1 while ready, so the whole encoder file is in place.
    if (*progress >= 1) {
        return "Preparing the image model\u2026";
    }
    std::string text = "Downloading the model \u00b7 " + percent(*progress);
    if (!downloadSecondsLeft) {
        return text + "\u2026";
    }
    if (*downloadSecondsLeft < 50) {
        return text + " \u00b7 less than a minute left";
    }
    return text + " \u00b7 about " + formatTimeLeft(*downloadSecondsLeft) + " left";
}

std::string formatTimeLeft(double seconds) {
    if (seconds < 90) {
        return wholeNumber(seconds) + " s";
    }
    // 150 seconds is 2.5 minutes, which std::round takes away from zero to "3 min".
    return wholeNumber(seconds / 60) + " min";
}

}  // namespace quillark::StatusTexts
