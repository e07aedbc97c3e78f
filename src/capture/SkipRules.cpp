#include "capture/SkipRules.h"

#include "capture/PasswordManagers.h"
#include "capture/PasteboardWatcher.h"

namespace quillark {

std::string SkipReason::logText() const {
    switch (kind) {
        case Kind::markerType:
            return "marker type " + payload;
        case Kind::passwordManager:
            return "password manager " + payload;
        case Kind::excludedApp:
            break;
    }
    return "excluded app " + payload;
}

std::optional<SkipReason> skipReason(const std::vector<std::string>& types,
                                     const std::optional<RunningApplication>& maker,
                                     const std::optional<RunningApplication>& frontmost,
                                     const std::set<std::string>& excluded) {
    const auto& markers = PasteboardWatcher::markerTypes();
    for (const auto& type : types) {
        if (markers.count(type) != 0) {
            return SkipReason{SkipReason::Kind::markerType, type};
        }
    }
    for (const auto* app : {&maker, &frontmost}) {
        if (*app) {
            if (const auto* manager = PasswordManagers::find(**app)) {
                return SkipReason{SkipReason::Kind::passwordManager, std::string(manager->name)};
            }
        }
    }
    if (maker && maker->bundleID && excluded.count(*maker->bundleID) != 0) {
        return SkipReason{SkipReason::Kind::excludedApp, *maker->bundleID};
    }
    return std::nullopt;
}

}  // namespace quillark
