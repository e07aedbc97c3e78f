#pragma once

#include <QTimeZone>
#include <string>

#include "store/ClipFilter.h"
#include "store/ClipSort.h"
#include "ui/common/LibraryScope.h"

namespace quillark::ui {

// What a library search is keyed by: a change of any field restarts it. An
// absent sidebar section is keyed as "All", so the two never restart.
struct LibraryQueryKey {
    std::string query;  // as typed, not trimmed
    LibraryScope scope;
    LibraryScope kind;
    ClipSort sort = ClipSort::lastUsed;

    bool operator==(const LibraryQueryKey&) const = default;

    // The section's filter narrowed by the kind picker: pinned from either;
    // kinds and the image requirement from the kind unless it is All or
    // Pinned; source and dates always from the section.
    ClipFilter filter(Date now, const QTimeZone& zone) const;

    // Whether the query holds more than spaces and tabs (line breaks count).
    static bool isSearching(const std::string& query);
};

}  // namespace quillark::ui
