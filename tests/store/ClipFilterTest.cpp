#include <gtest/gtest.h>

#include <algorithm>

#include "store/ClipFilter.h"
#include "store/ClipSort.h"

namespace quillark {
namespace {

TEST(ClipSort, RawValuesAndOrderClauses) {
    EXPECT_EQ(clipSortFromRawValue("timesCopied"), ClipSort::timesCopied);
    EXPECT_FALSE(clipSortFromRawValue("LastUsed"));
    EXPECT_EQ(orderClause(ClipSort::lastUsed), "pinned DESC, last_used_at DESC");
    EXPECT_EQ(orderClause(ClipSort::created), "created_at DESC");
    EXPECT_EQ(orderClause(ClipSort::timesCopied), "dup_count DESC, last_used_at DESC");
}

TEST(ClipFilter, KindValuesAndEquality) {
    ClipFilter filter;
    EXPECT_EQ(filter, ClipFilter{});
    filter.kinds = {ClipKind::text, ClipKind::rtf};
    auto values = filter.kindValues();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"rtf", "text"}));
    ClipFilter other = filter;
    EXPECT_EQ(std::hash<ClipFilter>{}(filter), std::hash<ClipFilter>{}(other));
    other.hasImage = true;
    EXPECT_NE(filter, other);
}

TEST(ClipFilter, SqlConditions) {
    EXPECT_EQ(ClipFilter{}.sqlConditions().whereClause(), "");
    EXPECT_TRUE(ClipFilter{}.sqlConditions().arguments.empty());

    ClipFilter kinds;
    kinds.kinds = {ClipKind::text, ClipKind::rtf};
    const auto two = kinds.sqlConditions();
    EXPECT_EQ(two.whereClause(), "WHERE clips.kind IN (?,?)");
    EXPECT_EQ(two.arguments, (std::vector<SqlArgument>{std::string("rtf"), std::string("text")}));

    const Date since = Date(std::chrono::seconds(1'000));
    const Date before = Date(std::chrono::seconds(2'000));
    ClipFilter all;
    all.pinnedOnly = true;
    all.kinds = {ClipKind::url, ClipKind::file, ClipKind::image};
    all.sourceBundleID = "org.gnome.TextEditor";
    all.hasImage = true;
    all.since = since;
    all.before = before;
    const auto every = all.sqlConditions();
    EXPECT_EQ(every.whereClause(),
              "WHERE clips.pinned = 1 AND clips.kind IN (?,?,?) AND clips.image_path IS NOT NULL "
              "AND clips.source_bundle_id = ? AND clips.last_used_at >= ? AND "
              "clips.last_used_at < ?");
    EXPECT_EQ(every.arguments, (std::vector<SqlArgument>{
                                   std::string("file"), std::string("image"), std::string("url"),
                                   std::string("org.gnome.TextEditor"), since, before}));
}

}  // namespace
}  // namespace quillark
