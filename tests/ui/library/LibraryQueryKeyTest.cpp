#include <gtest/gtest.h>

#include "ui/library/LibraryQueryKey.h"

namespace quillark::ui {
namespace {

using Case = LibraryScope::Case;

struct Row {
    LibraryScope section;
    LibraryScope kind;
    bool pinnedOnly;
    std::set<ClipKind> kinds;
    bool hasImage;
    std::optional<std::string> source;
    bool dated;
};

TEST(LibraryQueryKeyTest, SectionAndKindCombineIntoOneFilter) {
    const std::set<ClipKind> text = {ClipKind::text, ClipKind::rtf};
    const std::vector<Row> rows = {
        {Case::all, Case::all, false, {}, false, {}, false},
        {Case::pinned, Case::text, true, text, false, {}, false},
        {Case::text, Case::pinned, true, text, false, {}, false},
        {Case::images, Case::text, false, text, false, {}, false},
        {Case::text, Case::images, false, {}, true, {}, false},
        {Case::links, Case::files, false, {ClipKind::file}, false, {}, false},
        {Case::images, Case::pinned, true, {}, true, {}, false},
        {Case::today, Case::links, false, {ClipKind::url}, false, {}, true},
        {Case::yesterday, Case::pinned, true, {}, false, {}, true},
        {LibraryScope::app("org.example.Editor"),
         Case::images,
         false,
         {},
         true,
         "org.example.Editor",
         false},
    };
    const Date now =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + std::chrono::hours(9);
    for (const Row& row : rows) {
        const LibraryQueryKey key{"", row.section, row.kind, ClipSort::lastUsed};
        const ClipFilter filter = key.filter(now, QTimeZone::utc());
        SCOPED_TRACE(static_cast<int>(row.section.value()) * 100 +
                     static_cast<int>(row.kind.value()));
        EXPECT_EQ(filter.pinnedOnly, row.pinnedOnly);
        EXPECT_EQ(filter.kinds, row.kinds);
        EXPECT_EQ(filter.hasImage, row.hasImage);
        EXPECT_EQ(filter.sourceBundleID, row.source);
        EXPECT_EQ(filter.since.has_value(), row.dated);
    }
}

TEST(LibraryQueryKeyTest, OnlySpacesAndTabsAreNotASearch) {
    EXPECT_FALSE(LibraryQueryKey::isSearching(""));
    EXPECT_FALSE(LibraryQueryKey::isSearching(" \t \u00a0"));
    EXPECT_TRUE(LibraryQueryKey::isSearching("\n"));
    EXPECT_TRUE(LibraryQueryKey::isSearching("  word "));
}

}  // namespace
}  // namespace quillark::ui
