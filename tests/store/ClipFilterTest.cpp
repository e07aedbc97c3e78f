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

}  // namespace
}  // namespace quillark
