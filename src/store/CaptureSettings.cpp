#include "store/CaptureSettings.h"

#include <cassert>
#include <limits>
#include <vector>

namespace quillark {

namespace {

constexpr std::int64_t kBytesPerMegabyte = 1'000'000;
constexpr double kSecondsPerDay = 86'400.0;

}  // namespace

CaptureSettings::Observation::~Observation() {
    cancel();
}

void CaptureSettings::Observation::cancel() {
    if (auto observers = observers_.lock()) {
        observers->erase(id_);
    }
    observers_.reset();
}

CaptureSettings::CaptureSettings(UserDefaults& defaults, const Clock& clock)
    : defaults_(defaults),
      clock_(clock),
      owner_(std::this_thread::get_id()),
      observers_(std::make_shared<std::map<std::uint64_t, Observer>>()) {
    defaults_.registerDefaults({{modelsWantedKey, true}, {retentionDaysKey, std::int64_t{30}}});
    isPaused_ = defaults_.boolForKey(isPausedKey);
    if (auto ids = defaults_.stringArrayValue(excludedBundleIDsKey)) {
        excludedBundleIDs_ = std::set<std::string>(ids->begin(), ids->end());
    }
    onboarded_ = defaults_.boolForKey(onboardedKey);
    modelsWanted_ = defaults_.boolForKey(modelsWantedKey);
    showInDock_ = defaults_.boolForKey(showInDockKey);
    retentionDays_ = defaults_.integerForKey(retentionDaysKey);
    maxClips_ = defaults_.integerForKey(maxClipsKey);
    maxMegabytes_ = defaults_.integerForKey(maxMegabytesKey);
}

CaptureSettings::Observation CaptureSettings::observe(Observer observer) {
    checkThread();
    const std::uint64_t id = nextObserverID_++;
    observers_->emplace(id, std::move(observer));
    return Observation(observers_, id);
}

void CaptureSettings::checkThread() const {
    assert(std::this_thread::get_id() == owner_ && "CaptureSettings is main-thread only");
}

void CaptureSettings::notify(Property property) {
    // An observer may cancel itself or others while being told, so call a copy.
    std::vector<Observer> observers;
    for (const auto& [id, observer] : *observers_) {
        observers.push_back(observer);
    }
    for (const auto& observer : observers) {
        observer(property);
    }
}

void CaptureSettings::assignBool(bool& field, bool value, const char* key, Property property) {
    checkThread();
    const bool changed = field != value;
    field = value;
    defaults_.set(key, value);
    if (changed) {
        notify(property);
    }
}

void CaptureSettings::assignInteger(std::int64_t& field, std::int64_t value, const char* key,
                                    Property property) {
    checkThread();
    const bool changed = field != value;
    field = value;
    defaults_.set(key, value);
    if (changed) {
        notify(property);
    }
}

bool CaptureSettings::isPaused() const {
    return isPaused_;
}
const std::set<std::string>& CaptureSettings::excludedBundleIDs() const {
    return excludedBundleIDs_;
}
bool CaptureSettings::onboarded() const {
    return onboarded_;
}
bool CaptureSettings::modelsWanted() const {
    return modelsWanted_;
}
bool CaptureSettings::showInDock() const {
    return showInDock_;
}
std::int64_t CaptureSettings::retentionDays() const {
    return retentionDays_;
}
std::int64_t CaptureSettings::maxClips() const {
    return maxClips_;
}
std::int64_t CaptureSettings::maxMegabytes() const {
    return maxMegabytes_;
}

void CaptureSettings::setIsPaused(bool value) {
    assignBool(isPaused_, value, isPausedKey, Property::isPaused);
}
void CaptureSettings::setOnboarded(bool value) {
    assignBool(onboarded_, value, onboardedKey, Property::onboarded);
}
void CaptureSettings::setModelsWanted(bool value) {
    assignBool(modelsWanted_, value, modelsWantedKey, Property::modelsWanted);
}
void CaptureSettings::setShowInDock(bool value) {
    assignBool(showInDock_, value, showInDockKey, Property::showInDock);
}
void CaptureSettings::setRetentionDays(std::int64_t value) {
    assignInteger(retentionDays_, value, retentionDaysKey, Property::retentionDays);
}
void CaptureSettings::setMaxClips(std::int64_t value) {
    assignInteger(maxClips_, value, maxClipsKey, Property::maxClips);
}
void CaptureSettings::setMaxMegabytes(std::int64_t value) {
    assignInteger(maxMegabytes_, value, maxMegabytesKey, Property::maxMegabytes);
}

void CaptureSettings::setExcludedBundleIDs(std::set<std::string> value) {
    checkThread();
    const bool changed = excludedBundleIDs_ != value;
    excludedBundleIDs_ = std::move(value);
    persistExcludedBundleIDs();
    if (changed) {
        notify(Property::excludedBundleIDs);
    }
}

void CaptureSettings::insertExcludedBundleID(const std::string& bundleID) {
    checkThread();
    // Observers hear of every insertion, also one that leaves the set as it was.
    excludedBundleIDs_.insert(bundleID);
    persistExcludedBundleIDs();
    notify(Property::excludedBundleIDs);
}

void CaptureSettings::removeExcludedBundleID(const std::string& bundleID) {
    checkThread();
    // Like insertion, every removal is told, also of an identifier not in the set.
    excludedBundleIDs_.erase(bundleID);
    persistExcludedBundleIDs();
    notify(Property::excludedBundleIDs);
}

void CaptureSettings::persistExcludedBundleIDs() {
    checkThread();
    // std::set iterates in ascending byte order: the stored array is sorted.
    defaults_.set(excludedBundleIDsKey,
                  std::vector<std::string>(excludedBundleIDs_.begin(), excludedBundleIDs_.end()));
}

Retention CaptureSettings::retention() const {
    checkThread();
    Retention policy;
    if (retentionDays_ >= 1) {
        const Clock::WallTime now = clock_.now();
        const double seconds = static_cast<double>(retentionDays_) * -kSecondsPerDay;
        const double sinceEpoch = std::chrono::duration<double>(now.time_since_epoch()).count();
        // A day count reaching back before 1970 (only an edited value can)
        // keeps every clip; the clock's range would overflow otherwise.
        policy.cutoff = sinceEpoch + seconds <= 0.0
                            ? Clock::WallTime{}
                            : now + std::chrono::duration_cast<Clock::WallTime::duration>(
                                        std::chrono::duration<double>(seconds));
    }
    if (maxClips_ >= 1) {
        policy.maxClips = maxClips_;
    }
    if (maxMegabytes_ >= 1) {
        constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
        policy.maxBytes = maxMegabytes_ > kLargest / kBytesPerMegabyte
                              ? kLargest
                              : maxMegabytes_ * kBytesPerMegabyte;
    }
    return policy;
}

}  // namespace quillark
