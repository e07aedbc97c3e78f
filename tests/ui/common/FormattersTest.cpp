/*
 * Checks three text formatters against tables of inputs and the exact English text each must give.
 * relativeDate takes a date, a "now" and a time zone, and names the largest calendar unit that
 * differs. dateTime takes a date, a zone and a locale. byteCount takes a signed 64-bit count. Each
 * table row is run through its formatter in a loop, and any failure message names the row that
 * failed.
 */
#include "ui/common/Formatters.h"

#include <gtest/gtest.h>

#include "support/Dates.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;
using test::localDate;

// One row of the relative-date table: the date and "now" are local times in the zone the test
// passes, and expected is the exact text relativeDate must return.
struct RelativeCase {
    const char* date;
    const char* now;
    const char* expected;
};

// The rows mark the unit boundaries. 59 seconds back is still seconds and 60 becomes "1 minute
// ago". 23:59:59 back is "23 hours ago", while exactly 24 hours crosses a calendar day to
// "yesterday". Dates after "now" read "in …" or "tomorrow".
TEST(FormattersTest, RelativeDateNamesTheLargestCalendarUnitThatDiffers) {
    const QTimeZone berlin("Europe/Berlin");
    // Asserted so that, without zone data, the test stops instead of comparing times in some other
    // zone.
    ASSERT_TRUE(berlin.isValid());
    const RelativeCase cases[] = {
        {"2026-06-10T12:00:00", "2026-06-10T12:00:00", "now"},
        {"2026-06-10T11:59:59", "2026-06-10T12:00:00", "1 second ago"},
        {"2026-06-10T11:59:01", "2026-06-10T12:00:00", "59 seconds ago"},
        {"2026-06-10T11:59:00", "2026-06-10T12:00:00", "1 minute ago"},
        {"2026-06-10T11:55:00", "2026-06-10T12:00:00", "5 minutes ago"},
        {"2026-06-10T11:00:00", "2026-06-10T12:00:00", "1 hour ago"},
        {"2026-06-09T12:00:01", "2026-06-10T12:00:00", "23 hours ago"},
        {"2026-06-09T12:00:00", "2026-06-10T12:00:00", "yesterday"},
        // 23 real hours across the spring change are still one calendar day.
        {"2026-03-29T01:30:00", "2026-03-30T01:30:00", "yesterday"},
        {"2026-06-08T09:00:00", "2026-06-10T12:00:00", "2 days ago"},
        {"2026-06-03T12:00:00", "2026-06-10T12:00:00", "last week"},
        {"2026-05-27T12:00:00", "2026-06-10T12:00:00", "2 weeks ago"},
        {"2026-05-10T12:00:00", "2026-06-10T12:00:00", "last month"},
        {"2026-03-01T12:00:00", "2026-06-10T12:00:00", "3 months ago"},
        {"2025-06-10T12:00:00", "2026-06-10T12:00:00", "last year"},
        {"2021-01-01T00:00:00", "2026-06-10T12:00:00", "5 years ago"},
        {"2026-06-10T14:00:00", "2026-06-10T12:00:00", "in 2 hours"},
        {"2026-06-11T12:00:00", "2026-06-10T12:00:00", "tomorrow"},
    };
    // Streaming both strings after EXPECT_EQ names the failing pair, while the loop goes on to
    // check the remaining rows.
    for (const auto& c : cases) {
        EXPECT_EQ(
            Formatters::relativeDate(localDate(c.date, berlin), localDate(c.now, berlin), berlin)
                .toStdString(),
            c.expected)
            << c.date << " relative to " << c.now;
    }
}

// With the UTC zone the shown time matches the input. In the Tokyo check, 23:30 UTC plus nine
// hours is 08:30 on the next day, so the date reads Dec 14.
TEST(FormattersTest, DateTimeIsAnAbbreviatedDateWithAShortTime) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    const struct {
        const char* date;
        const char* expected;
    } cases[] = {
        {"2026-12-13T07:30:00", "Dec 13, 2026 at 7:30 AM"},
        {"2026-01-02T19:05:59", "Jan 2, 2026 at 7:05 PM"},
    };
    for (const auto& c : cases) {
        QString text = Formatters::dateTime(test::utcDate(c.date), utc, english);
        // Locale data versions differ in the kind of space before AM/PM.
        text.replace(QChar(0x202F), QLatin1Char(' '));
        EXPECT_EQ(text.toStdString(), c.expected);
    }
    // The zone decides the day.
    EXPECT_TRUE(
        Formatters::dateTime(test::utcDate("2026-12-13T23:30:00"), QTimeZone("Asia/Tokyo"), english)
            .startsWith(QStringLiteral("Dec 14, 2026 at 8:30")));
}

// The rows fix the rounding. 1499 bytes is 1.499 KB and shows "1 KB", while 1500 rounds up to "2
// KB". 999,500 rounds to 1000 KB, which moves up to "1 MB". Units step by 1000, not 1024. The
// expected fractions show one digit for MB and two for GB.
TEST(FormattersTest, ByteCountUsesDecimalUnitsAndSpellsOutZero) {
    const struct {
        std::int64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {12'345'678, "12.3 MB"},
        {1'230'000'000, "1.23 GB"},
        {2'000'000'000'000, "2 TB"},
    };
    // The byte count is streamed so that a failure names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(Formatters::byteCount(c.bytes).toStdString(), c.expected) << c.bytes;
    }
}

}  // namespace
}  // namespace quillark::ui
