#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// Why a pasteboard change is not recorded.
struct SkipReason {
    enum class Kind { markerType, excludedApp };
    Kind kind;
    // The marker type, or the application's identifier.
    std::string payload;

    // "marker type <type>" or "excluded app <identifier>".
    std::string logText() const;
    bool operator==(const SkipReason&) const = default;
};

// The skip rule of the capture road: the first marker type in the
// pasteboard's order wins; then a known application that is a password
// manager or that the user excluded. Exact, case-sensitive comparisons.
std::optional<SkipReason> skipReason(const std::vector<std::string>& types,
                                     const std::optional<std::string>& bundleID,
                                     const std::set<std::string>& excluded);

}  // namespace quillark
