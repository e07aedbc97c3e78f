#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "store/Clip.h"
#include "store/ClipKind.h"

namespace quillark {

// One bound argument of a filter's conditions; dates bind as stored date text.
using SqlArgument = std::variant<std::int64_t, std::string, Date>;

// SQL conditions with the arguments of their placeholders, in order.
struct SqlConditions {
    std::vector<std::string> conditions;
    std::vector<SqlArgument> arguments;

    // Empty without conditions, else "WHERE " and the conditions joined with " AND ".
    std::string whereClause() const;
};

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
    // The conditions on table "clips" (columns qualified with "clips."), in
    // fixed order; the same set of kinds always gives the same text.
    SqlConditions sqlConditions() const;

    bool operator==(const ClipFilter&) const = default;
};

}  // namespace quillark

template <>
struct std::hash<quillark::ClipFilter> {
    std::size_t operator()(const quillark::ClipFilter& filter) const noexcept;
};
