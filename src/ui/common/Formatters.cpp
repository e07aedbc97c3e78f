#include "ui/common/Formatters.h"

#include <array>
#include <cmath>

namespace quillark::ui {

namespace {

enum class Unit { year, month, week, day, hour, minute, second };

struct Difference {
    Unit unit = Unit::second;
    qint64 count = 0;
};

// Counts whole units from `from` towards `to` with calendar arithmetic in the
// moments' time zone, largest unit first; the first unit that is not zero wins.
Difference largestDifference(const QDateTime& from, const QDateTime& to) {
    const int sign = to >= from ? 1 : -1;
    QDateTime cursor = from;
    auto wholeSteps = [&](auto step) {
        qint64 count = 0;
        while (true) {
            const QDateTime next = step(cursor, sign);
            if ((sign > 0 && next > to) || (sign < 0 && next < to)) {
                return count;
            }
            cursor = next;
            ++count;
        }
    };
    const std::array<std::pair<Unit, QDateTime (*)(const QDateTime&, int)>, 4> calendarUnits = {{
        {Unit::year, [](const QDateTime& d, int s) { return d.addYears(s); }},
        {Unit::month, [](const QDateTime& d, int s) { return d.addMonths(s); }},
        {Unit::week, [](const QDateTime& d, int s) { return d.addDays(7 * s); }},
        {Unit::day, [](const QDateTime& d, int s) { return d.addDays(s); }},
    }};
    for (const auto& [unit, step] : calendarUnits) {
        if (const qint64 count = wholeSteps(step); count != 0) {
            return {unit, count * sign};
        }
    }
    const qint64 seconds = std::llabs(cursor.msecsTo(to)) / 1000;
    if (seconds >= 3600) {
        return {Unit::hour, seconds / 3600 * sign};
    }
    if (seconds >= 60) {
        return {Unit::minute, seconds / 60 * sign};
    }
    return {Unit::second, seconds * sign};
}

QString unitWord(Unit unit, qint64 count) {
    const bool one = count == 1;
    switch (unit) {
        case Unit::year:
            return one ? QStringLiteral("year") : QStringLiteral("years");
        case Unit::month:
            return one ? QStringLiteral("month") : QStringLiteral("months");
        case Unit::week:
            return one ? QStringLiteral("week") : QStringLiteral("weeks");
        case Unit::day:
            return one ? QStringLiteral("day") : QStringLiteral("days");
        case Unit::hour:
            return one ? QStringLiteral("hour") : QStringLiteral("hours");
        case Unit::minute:
            return one ? QStringLiteral("minute") : QStringLiteral("minutes");
        case Unit::second:
            return one ? QStringLiteral("second") : QStringLiteral("seconds");
    }
    return {};
}

// "yesterday", "next week"...: the named form of one calendar unit away.
QString namedDifference(Unit unit, qint64 count) {
    if (count != 1 && count != -1) {
        return {};
    }
    const bool past = count < 0;
    switch (unit) {
        case Unit::day:
            return past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow");
        case Unit::week:
        case Unit::month:
        case Unit::year:
            return (past ? QStringLiteral("last ") : QStringLiteral("next ")) + unitWord(unit, 1);
        default:
            return {};
    }
}

}  // namespace

QDateTime Formatters::toDateTime(Date date, const QTimeZone& zone) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

QString Formatters::relativeDate(Date date, Date now, const QTimeZone& zone) {
    const Difference difference = largestDifference(toDateTime(now, zone), toDateTime(date, zone));
    if (difference.count == 0) {
        return QStringLiteral("now");
    }
    if (const QString named = namedDifference(difference.unit, difference.count);
        !named.isEmpty()) {
        return named;
    }
    const qint64 count = std::llabs(difference.count);
    const QString amount =
        QString::number(count) + QLatin1Char(' ') + unitWord(difference.unit, count);
    return difference.count < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QString Formatters::dateTime(Date date, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime moment = toDateTime(date, zone);
    if (locale.language() != QLocale::English) {
        return locale.toString(moment, QLocale::ShortFormat);
    }
    return locale.toString(moment.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
           locale.toString(moment.time(), QLocale::ShortFormat);
}

QString Formatters::byteCount(std::int64_t bytes) {
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const std::int64_t magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000) {
        return QString::number(bytes) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    // Kilobytes without decimals, megabytes with one, larger units with two;
    // trailing zeros dropped. A value that rounds up to 1,000 moves up a unit.
    static constexpr std::array<const char*, 6> kUnits = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    for (std::size_t unit = 0; unit < kUnits.size(); ++unit) {
        const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(value * scale) / scale;
        if (std::fabs(rounded) < 1000.0 || unit + 1 == kUnits.size()) {
            QString number = QString::number(rounded, 'f', decimals);
            if (decimals > 0) {
                while (number.endsWith(QLatin1Char('0'))) {
                    number.chop(1);
                }
                if (number.endsWith(QLatin1Char('.'))) {
                    number.chop(1);
                }
            }
            return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
        }
        value /= 1000.0;
    }
    return {};
}

}  // namespace quillark::ui
