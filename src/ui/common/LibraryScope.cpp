#include "ui/common/LibraryScope.h"

#include <QHash>

#include "ui/common/Formatters.h"

namespace quillark::ui {

namespace {

Date toDate(const QDateTime& moment) {
    return Date(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

// The first existing moment of the calendar day `days` days from `today`.
// Counting calendar days (not 24-hour steps) keeps a daylight-saving change
// inside the interval, and starting each day at its first moment keeps a day
// whose midnight does not exist whole.
std::optional<Date> startOfDay(const QDate& today, int days, const QTimeZone& zone) {
    const QDateTime start = today.addDays(days).startOfDay(zone);
    if (!start.isValid()) {
        return std::nullopt;
    }
    return toDate(start);
}

}  // namespace

LibraryScope::LibraryScope(Case value, std::string bundleID)
    : case_(value), bundleID_(value == Case::app ? std::move(bundleID) : std::string()) {}

ClipFilter LibraryScope::filter(Date now, const QTimeZone& zone) const {
    const QDate today = Formatters::toDateTime(now, zone).date();
    ClipFilter filter;
    switch (case_) {
        case Case::all:
            break;
        case Case::pinned:
            filter.pinnedOnly = true;
            break;
        case Case::text:
            filter.kinds = {ClipKind::text, ClipKind::rtf};
            break;
        case Case::links:
            filter.kinds = {ClipKind::url};
            break;
        case Case::images:
            filter.hasImage = true;
            break;
        case Case::files:
            filter.kinds = {ClipKind::file};
            break;
        case Case::today:
            filter.since = startOfDay(today, 0, zone);
            break;
        case Case::yesterday:
            filter.since = startOfDay(today, -1, zone);
            filter.before = startOfDay(today, 0, zone);
            break;
        case Case::lastWeek:
            filter.since = startOfDay(today, -6, zone);
            break;
        case Case::app:
            filter.sourceBundleID = bundleID_;
            break;
    }
    return filter;
}

std::size_t qHash(const LibraryScope& scope, std::size_t seed) noexcept {
    const int ordinal = static_cast<int>(scope.value());
    if (scope.value() == LibraryScope::Case::app) {
        return qHashMulti(seed, ordinal, QString::fromStdString(scope.bundleID()));
    }
    return qHashMulti(seed, ordinal);
}

}  // namespace quillark::ui
