#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <cstdint>

#include "store/Clip.h"

namespace quillark::ui {

// The texts in which the windows write times and sizes.
class Formatters {
  public:
    // A stored date as a moment in `zone`.
    static QDateTime toDateTime(Date date, const QTimeZone& zone);

    // `date` relative to `now` with named days and whole unit words: "now",
    // "5 minutes ago", "yesterday", "last week", "3 months ago", "in 2 hours".
    // The largest calendar unit that differs (years, months, weeks, days,
    // hours, minutes, seconds) is counted in `zone`.
    static QString relativeDate(Date date, Date now, const QTimeZone& zone);

    // An abbreviated date with a short time: "Dec 13, 2026 at 7:30 AM" in
    // English; the locale's own short form in other languages.
    static QString dateTime(Date date, const QTimeZone& zone, const QLocale& locale);

    // A file size in decimal units (1 KB = 1,000 bytes) with a spelled-out
    // zero: "Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "1.23 GB".
    static QString byteCount(std::int64_t bytes);
};

}  // namespace quillark::ui
