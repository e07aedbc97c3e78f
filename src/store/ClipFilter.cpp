#include "store/ClipFilter.h"

namespace quillark {

std::vector<std::string> ClipFilter::kindValues() const {
    std::vector<std::string> values;
    for (ClipKind kind : kinds) {
        values.emplace_back(rawValue(kind));
    }
    return values;
}

}  // namespace quillark

std::size_t std::hash<quillark::ClipFilter>::operator()(
    const quillark::ClipFilter& filter) const noexcept {
    std::size_t seed = filter.pinnedOnly ? 1 : 0;
    auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (quillark::ClipKind kind : filter.kinds) {
        mix(std::hash<quillark::ClipKind>{}(kind));
    }
    mix(filter.sourceBundleID ? std::hash<std::string>{}(*filter.sourceBundleID) : 17);
    mix(filter.hasImage ? 1 : 0);
    mix(filter.since ? std::hash<long long>{}(filter.since->time_since_epoch().count()) : 19);
    mix(filter.before ? std::hash<long long>{}(filter.before->time_since_epoch().count()) : 23);
    return seed;
}
