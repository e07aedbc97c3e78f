#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <chrono>
#include <string>

#include "store/Clip.h"

namespace quillark::test {

// The moment a local date and time ("2026-03-29T02:30:00") names in `zone`.
inline Date localDate(const std::string& iso, const QTimeZone& zone) {
    QDateTime moment = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    moment.setTimeZone(zone);
    return Date(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

// The moment a UTC date and time names.
inline Date utcDate(const std::string& iso) {
    return localDate(iso, QTimeZone::utc());
}

}  // namespace quillark::test
