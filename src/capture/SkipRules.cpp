#include "capture/SkipRules.h"

#include "capture/PasteboardWatcher.h"

namespace quillark {

std::string SkipReason::logText() const {
    return (kind == Kind::markerType ? "marker type " : "excluded app ") + payload;
}

std::optional<SkipReason> skipReason(const std::vector<std::string>& types,
                                     const std::optional<std::string>& bundleID,
                                     const std::set<std::string>& excluded) {
    const auto& markers = PasteboardWatcher::markerTypes();
    for (const auto& type : types) {
        if (markers.count(type) != 0) {
            return SkipReason{SkipReason::Kind::markerType, type};
        }
    }
    if (bundleID && (PasteboardWatcher::passwordManagerIDs().count(*bundleID) != 0 ||
                     excluded.count(*bundleID) != 0)) {
        return SkipReason{SkipReason::Kind::excludedApp, *bundleID};
    }
    return std::nullopt;
}

}  // namespace quillark
