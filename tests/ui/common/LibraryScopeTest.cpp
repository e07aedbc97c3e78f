/*
 * Checks how LibraryScope::filter(now, zone) turns a scope into a ClipFilter. Date scopes set
 * since and, for yesterday, before at the first moment of calendar days in the given zone, across
 * month and year ends and clock changes. Kind and source scopes each set one filter field. App
 * scopes carry an identifier that takes part in equality, hashing and the filter, while other
 * cases ignore any payload.
 */
#include "ui/common/LibraryScope.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "support/Dates.h"

namespace quillark::ui {
namespace {

using Case = LibraryScope::Case;
using test::localDate;

// One date row: the scope, the zone, "now" and the expected bounds, all as local times in that
// zone. why is printed when a row fails.
struct DateCase {
    const char* zone;
    const char* now;
    Case scope;
    // Local times in the same zone; null for an absent bound.
    const char* since;
    const char* before;
    const char* why;
};

// In these rows, today starts at the start of today with no upper bound. Yesterday runs from the
// start of yesterday up to the start of today. Last week starts six days before today, so "now" on
// 2026-06-10 gives 06-04. Where midnight does not exist, a day starts at its first real moment,
// 01:00.
TEST(LibraryScopeTest, DateSectionsStartAtTheFirstMomentOfCalendarDays) {
    const DateCase cases[] = {
        {"Europe/Berlin", "2026-06-10T00:05:00", Case::today, "2026-06-10T00:00:00", nullptr,
         "five past midnight"},
        {"Europe/Berlin", "2026-06-10T00:05:00", Case::yesterday, "2026-06-09T00:00:00",
         "2026-06-10T00:00:00", "five past midnight"},
        {"Europe/Berlin", "2026-06-10T00:05:00", Case::lastWeek, "2026-06-04T00:00:00", nullptr,
         "five past midnight: today and the six days before"},
        {"Europe/Berlin", "2026-07-01T10:00:00", Case::yesterday, "2026-06-30T00:00:00",
         "2026-07-01T00:00:00", "first of a month"},
        {"Europe/Berlin", "2027-01-01T08:00:00", Case::yesterday, "2026-12-31T00:00:00",
         "2027-01-01T00:00:00", "first of January"},
        {"Europe/Berlin", "2027-01-01T08:00:00", Case::lastWeek, "2026-12-26T00:00:00", nullptr,
         "first of January"},
        {"Europe/Berlin", "2026-03-31T09:00:00", Case::lastWeek, "2026-03-25T00:00:00", nullptr,
         "a week across the spring change"},
        {"Europe/Berlin", "2026-10-27T09:00:00", Case::lastWeek, "2026-10-21T00:00:00", nullptr,
         "a week across the autumn change"},
        // São Paulo's clocks went from 00:00 to 01:00 on 4 November 2018.
        {"America/Sao_Paulo", "2018-11-04T10:00:00", Case::today, "2018-11-04T01:00:00", nullptr,
         "a day whose midnight does not exist"},
        {"America/Sao_Paulo", "2018-11-04T10:00:00", Case::yesterday, "2018-11-03T00:00:00",
         "2018-11-04T01:00:00", "the day after it is whole"},
        {"America/Sao_Paulo", "2018-11-05T10:00:00", Case::yesterday, "2018-11-04T01:00:00",
         "2018-11-05T00:00:00", "yesterday's midnight does not exist"},
    };
    for (const auto& c : cases) {
        // Built per row, since the rows use different zones.
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const ClipFilter filter = LibraryScope(c.scope).filter(localDate(c.now, zone), zone);
        ClipFilter expected;
        expected.since = localDate(c.since, zone);
        // A null before leaves expected.before unset, so the filter must leave it unset too; since
        // is set in every row.
        if (c.before) {
            expected.before = localDate(c.before, zone);
        }
        // The whole ClipFilter is compared, so a date scope must leave every other field at its
        // default.
        EXPECT_EQ(filter, expected) << c.why << " (" << c.zone << ", " << c.now << ")";
    }
}

// Berlin's spring change falls on 2026-03-29, inside the span from the start of 03-26 to 04-01
// 00:00. Six calendar days therefore last 6 × 24 − 1 = 143 real hours.
TEST(LibraryScopeTest, AWeekAcrossADaylightSavingChangeIsAnHourShorterThanSevenDays) {
    const QTimeZone berlin("Europe/Berlin");
    const Date now = localDate("2026-04-01T00:00:00", berlin);
    const ClipFilter filter = LibraryScope(Case::lastWeek).filter(now, berlin);
    ASSERT_TRUE(filter.since);
    // Compares the elapsed duration, not the wall-clock times, so the lost hour shows.
    EXPECT_EQ(now - *filter.since, std::chrono::hours(6 * 24 - 1));
}

// Text covers both the text and rtf kinds. Images sets hasImage rather than a kind. An app scope
// sets only sourceBundleID.
TEST(LibraryScopeTest, KindAndSourceSectionsSetOneField) {
    const QTimeZone utc = QTimeZone::utc();
    const Date now = test::utcDate("2026-06-10T12:00:00");
    auto filterOf = [&](const LibraryScope& scope) { return scope.filter(now, utc); };

    // The default ClipFilter is the filter for all, with no restriction at all.
    EXPECT_EQ(filterOf(Case::all), ClipFilter{});
    ClipFilter pinned;
    pinned.pinnedOnly = true;
    EXPECT_EQ(filterOf(Case::pinned), pinned);
    ClipFilter text;
    text.kinds = {ClipKind::text, ClipKind::rtf};
    EXPECT_EQ(filterOf(Case::text), text);
    ClipFilter links;
    links.kinds = {ClipKind::url};
    EXPECT_EQ(filterOf(Case::links), links);
    ClipFilter images;
    images.hasImage = true;
    EXPECT_EQ(filterOf(Case::images), images);
    ClipFilter files;
    files.kinds = {ClipKind::file};
    EXPECT_EQ(filterOf(Case::files), files);
    ClipFilter app;
    app.sourceBundleID = "org.gnome.TextEditor";
    EXPECT_EQ(filterOf(LibraryScope::app("org.gnome.TextEditor")), app);
}

// Identifiers compare exactly, so a difference in case alone gives different scopes and different
// filters. The filter calls pass a default Date, since an app filter does not use "now".
TEST(LibraryScopeTest, AppScopesCompareTheirIdentifiersExactly) {
    const LibraryScope lower = LibraryScope::app("org.example.editor");
    const LibraryScope upper = LibraryScope::app("org.example.Editor");
    EXPECT_FALSE(lower == upper);
    EXPECT_EQ(lower, LibraryScope::app("org.example.editor"));
    EXPECT_EQ(qHash(lower), qHash(LibraryScope::app("org.example.editor")));
    EXPECT_NE(lower.filter({}, QTimeZone::utc()), upper.filter({}, QTimeZone::utc()));
    // A payload means nothing for the other cases.
    EXPECT_EQ(LibraryScope(Case::today, "x"), LibraryScope(Case::today));

    // lower and upper are distinct, so the set holds four scopes. The lookup finds the upper-case
    // one once, which needs hashing and equality to agree.
    std::unordered_set<LibraryScope> tags = {Case::all, Case::pinned, lower, upper};
    EXPECT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags.count(LibraryScope::app("org.example.Editor")), 1u);
}

}  // namespace
}  // namespace quillark::ui
