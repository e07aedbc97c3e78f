#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace quillark {

// Why a pasteboard change is not recorded.
struct SkipReason {
    enum class Kind { markerType, passwordManager, excludedApp };
    Kind kind;
    // The marker type, the password manager's name, or the application's identifier.
    std::string payload;

    // "marker type <type>", "password manager <name>" or "excluded app <identifier>".
    std::string logText() const;
    bool operator==(const SkipReason&) const = default;
};

// The skip rule of the capture road: the first marker type in the
// pasteboard's order wins; then a password manager as either the application
// that made the copy (`maker`, see copyMaker) or the application in front: a
// program may copy on behalf of the one in front (a password manager running
// xclip), so neither alone is trusted to tell; then an application the user
// excluded, as the maker only (an excluded application in front would drop
// the copies of others). Marker types and exclusions are exact, case-sensitive
// comparisons; password managers are known by any of their identities.
std::optional<SkipReason> skipReason(const std::vector<std::string>& types,
                                     const std::optional<RunningApplication>& maker,
                                     const std::optional<RunningApplication>& frontmost,
                                     const std::set<std::string>& excluded);

}  // namespace quillark
