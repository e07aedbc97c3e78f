#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/Clip.h"
#include "store/ClipKind.h"

namespace quillark {

// Which clips a listing or search returns. Set fields combine with AND; the
// empty filter matches every clip. Both dates apply to the last-use time.
struct ClipFilter {
    bool pinnedOnly = false;
    std::set<ClipKind> kinds;
    std::optional<std::string> sourceBundleID;
    bool hasImage = false;
    std::optional<Date> since;
    std::optional<Date> before;

    // The raw values of `kinds`.
    std::vector<std::string> kindValues() const;

    bool operator==(const ClipFilter&) const = default;
};

}  // namespace quillark

template <>
struct std::hash<quillark::ClipFilter> {
    std::size_t operator()(const quillark::ClipFilter& filter) const noexcept;
};
