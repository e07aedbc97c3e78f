#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/ModelState.h"

namespace quillark {

// The one-line texts that report Smart search, as pure functions of the
// model's fields. The download's bytes: the text model, then the whole vision
// encoder file (downloaded in full before it is trimmed).
namespace StatusTexts {

inline constexpr double textModelBytes = 309'855'456.0;
inline constexpr double visionEncoderBytes = 554'821'024.0;

// The short status of the search surfaces.
std::string searchStatusText(const ModelState& state, std::int64_t unindexedCount,
                             std::optional<double> imageModelProgress);
// The whole download's fraction: the text model fills the first part of the
// range, the vision encoder the rest; absent when nothing downloads.
std::optional<double> overallProgress(const ModelState& state,
                                      std::optional<double> imageModelProgress);
// The download line with percentage and time left.
std::string modelStatusText(const ModelState& state, std::optional<double> imageModelProgress,
                            std::optional<double> downloadSecondsLeft);
// "75 s" below 90 seconds, else whole minutes ("2 min"); halves round up.
std::string formatTimeLeft(double seconds);

}  // namespace StatusTexts
}  // namespace quillark
