/*
 * Combines the section and kind scopes into one clip filter, and tells whether a typed query has
 * anything to search for.
 */
#include "ui/library/LibraryQueryKey.h"

#include <QChar>
#include <QString>

namespace quillark::ui {

ClipFilter LibraryQueryKey::filter(Date now, const QTimeZone& zone) const {
    ClipFilter combined = scope.filter(now, zone);
    const ClipFilter narrowing = kind.filter(now, zone);
    combined.pinnedOnly = combined.pinnedOnly || narrowing.pinnedOnly;
    // All and Pinned pick no kinds of their own, so the section's kinds and image requirement
    // stay; e.g. section Images with kind Text ends with Text's kinds.
    if (kind.value() != LibraryScope::Case::all && kind.value() != LibraryScope::Case::pinned) {
        combined.kinds = narrowing.kinds;
        combined.hasImage = narrowing.hasImage;
    }
    return combined;
}

bool LibraryQueryKey::isSearching(const std::string& query) {
    // Space separators and the tab are trimmed; line breaks are not.
    const QString text = QString::fromStdString(query);
    const auto trimmed = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trimmed(text[start])) {
        ++start;
    }
    while (end > start && trimmed(text[end - 1])) {
        --end;
    }
    return end > start;
}

}  // namespace quillark::ui
