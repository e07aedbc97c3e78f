#pragma once

#include <optional>
#include <string_view>

namespace quillark {

// The order of a listing without keyword terms.
enum class ClipSort { lastUsed, created, timesCopied };

std::string_view rawValue(ClipSort sort);
// None for any string but the three raw values.
std::optional<ClipSort> clipSortFromRawValue(std::string_view raw);
// The ORDER BY text of the plain listing.
std::string_view orderClause(ClipSort sort);

}  // namespace quillark
