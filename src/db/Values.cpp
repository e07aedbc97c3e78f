/*
 * Converts dates to and from the fixed-width UTC text stored in the database, and builds JSON id
 * lists for statement arguments. formatDate floors to milliseconds and then to whole days, so
 * before 1970 the day is the earlier one and the time of day stays non-negative: one millisecond
 * before the epoch gives the previous day at 23:59:59.999. parseDate checks each field at a fixed
 * offset with readNumber and hasChar, accepting the date alone or followed in turn by minutes,
 * seconds and milliseconds.
 */
#include "db/Values.h"

#include <cstdio>

namespace quillark {

namespace {

using namespace std::chrono;

// Parses exactly `width` decimal digits at `pos`; false when any is missing.
bool readNumber(std::string_view text, std::size_t pos, std::size_t width, int& out) {
    // Checked first so a short text fails instead of reading past its end; width is at most 4
    // here, so the value fits in an int.
    if (pos + width > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool hasChar(std::string_view text, std::size_t pos, char c) {
    return pos < text.size() && text[pos] == c;
}

}  // namespace

std::string formatDate(TimePoint date) {
    auto ms = floor<milliseconds>(date);
    auto day = floor<days>(ms);
    year_month_day ymd{day};
    hh_mm_ss time{ms - day};
    char buffer[40];
    std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return buffer;
}

std::optional<TimePoint> parseDate(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!readNumber(text, 0, 4, y) || !hasChar(text, 4, '-') || !readNumber(text, 5, 2, mo) ||
        !hasChar(text, 7, '-') || !readNumber(text, 8, 2, d)) {
        return std::nullopt;
    }
    std::size_t end = 10;
    // Each longer form is tried only when text remains; a 13-character text passes the hour digits
    // but fails at offset 13, where ':' is required.
    if (text.size() > 10) {
        if (!hasChar(text, 10, ' ') || !readNumber(text, 11, 2, h) || !hasChar(text, 13, ':') ||
            !readNumber(text, 14, 2, mi)) {
            return std::nullopt;
        }
        end = 16;
        if (text.size() > 16) {
            if (!hasChar(text, 16, ':') || !readNumber(text, 17, 2, s)) {
                return std::nullopt;
            }
            end = 19;
            if (text.size() > 19) {
                if (!hasChar(text, 19, '.') || !readNumber(text, 20, 3, ms)) {
                    return std::nullopt;
                }
                end = 23;
            }
        }
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Trailing characters, an impossible day such as a 30th of February, hour 24, minute 60 or
    // second 60 all give empty; milliseconds need no check since three digits never exceed 999.
    if (end != text.size() || !ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return TimePoint{sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms}};
}

std::string idListArgument(const std::vector<std::int64_t>& ids) {
    // An empty list gives "[]", so json_each yields no rows; negative ids keep their sign, e.g.
    // {-5} gives "[-5]".
    std::string json = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            json += ',';
        }
        json += std::to_string(ids[i]);
    }
    json += ']';
    return json;
}

}  // namespace quillark
