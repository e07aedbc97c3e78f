/*
 * Turns a ClipFilter into SQL for a query on "clips" and hashes a filter for use as a key.
 * sqlConditions adds one condition for each set field, in a fixed order, and pushes an argument
 * for each "?" in the same pass, so the arguments line up with the placeholders. whereClause then
 * joins the conditions. The hash mixes in all six fields, so filters that compare equal hash
 * equal.
 */
#include "store/ClipFilter.h"

#include <algorithm>

namespace quillark {

std::string SqlConditions::whereClause() const {
    std::string clause;
    for (const auto& condition : conditions) {
        // The first condition gets "WHERE " and each later one " AND ", so {"a", "b"} gives "WHERE
        // a AND b" and no conditions give an empty string.
        clause += clause.empty() ? "WHERE " : " AND ";
        clause += condition;
    }
    return clause;
}

SqlConditions ClipFilter::sqlConditions() const {
    SqlConditions out;
    if (pinnedOnly) {
        out.conditions.emplace_back("clips.pinned = 1");
    }
    if (!kinds.empty()) {
        auto values = kindValues();
        // Arguments are ordered by raw string, not by enum order: {text, url, image} binds
        // "image", "text", "url".
        std::sort(values.begin(), values.end());
        std::string condition = "clips.kind IN (";
        for (std::size_t i = 0; i < values.size(); ++i) {
            // One placeholder per kind, so three kinds give "clips.kind IN (?,?,?)". The text
            // depends only on how many kinds there are.
            condition += i == 0 ? "?" : ",?";
            out.arguments.emplace_back(std::move(values[i]));
        }
        out.conditions.push_back(condition + ")");
    }
    if (hasImage) {
        // A false hasImage adds nothing; it does not limit the result to clips without images.
        out.conditions.emplace_back("clips.image_path IS NOT NULL");
    }
    if (sourceBundleID) {
        out.conditions.emplace_back("clips.source_bundle_id = ?");
        out.arguments.emplace_back(*sourceBundleID);
    }
    if (since) {
        out.conditions.emplace_back("clips.last_used_at >= ?");
        out.arguments.emplace_back(*since);
    }
    if (before) {
        // since is inclusive and before is exclusive, so setting both selects the half-open range
        // [since, before).
        out.conditions.emplace_back("clips.last_used_at < ?");
        out.arguments.emplace_back(*before);
    }
    return out;
}

std::vector<std::string> ClipFilter::kindValues() const {
    std::vector<std::string> values;
    for (ClipKind kind : kinds) {
        values.emplace_back(rawValue(kind));
    }
    return values;
}

}  // namespace quillark

std::size_t std::hash<quillark::ClipFilter>::operator()(
    const quillark::ClipFilter& filter) const noexcept {
    // The seed starts from pinnedOnly, and the other fields are mixed in one after another. Kinds
    // come in set order, so equal sets mix identically.
    std::size_t seed = filter.pinnedOnly ? 1 : 0;
    auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (quillark::ClipKind kind : filter.kinds) {
        mix(std::hash<quillark::ClipKind>{}(kind));
    }
    // An unset optional still mixes a fixed value instead of being skipped.
    mix(filter.sourceBundleID ? std::hash<std::string>{}(*filter.sourceBundleID) : 17);
    mix(filter.hasImage ? 1 : 0);
    // Dates are hashed by the tick count of their time since the epoch.
    mix(filter.since ? std::hash<long long>{}(filter.since->time_since_epoch().count()) : 19);
    mix(filter.before ? std::hash<long long>{}(filter.before->time_since_epoch().count()) : 23);
    return seed;
}
