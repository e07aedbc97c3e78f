#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// The stored forms of values the database holds besides numbers and text.
using Blob = std::vector<std::uint8_t>;
using TimePoint = std::chrono::system_clock::time_point;

// The stored form of every date: UTC "yyyy-MM-dd HH:mm:ss.SSS", milliseconds
// floored (also before 1970), so that text order is time order.
std::string formatDate(TimePoint date);

// Reads a stored date: the full form, or the shorter "yyyy-MM-dd",
// "yyyy-MM-dd HH:mm" and "yyyy-MM-dd HH:mm:ss" (all UTC). Empty when malformed.
std::optional<TimePoint> parseDate(std::string_view text);

// One argument for `json_each(?)` holding a list of row ids ("[1,2,3]"), so a
// statement takes any number of ids without building SQL from them.
std::string idListArgument(const std::vector<std::int64_t>& ids);

}  // namespace quillark
