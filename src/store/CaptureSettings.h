#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/Retention.h"

namespace quillark {

// The user's capture and history choices over the user defaults. Every
// assignment is written to its key at once (an unchanged value too), but
// observers hear only of real changes. Main thread only.
class CaptureSettings {
  public:
    enum class Property {
        isPaused,
        excludedBundleIDs,
        onboarded,
        modelsWanted,
        showInDock,
        retentionDays,
        maxClips,
        maxMegabytes,
    };
    using Observer = std::function<void(Property)>;

    // Unregisters its observer when destroyed.
    class Observation {
      public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&&) noexcept = default;
        ~Observation();
        void cancel();

      private:
        friend class CaptureSettings;
        Observation(std::weak_ptr<std::map<std::uint64_t, Observer>> observers, std::uint64_t id)
            : observers_(std::move(observers)), id_(id) {}
        std::weak_ptr<std::map<std::uint64_t, Observer>> observers_;
        std::uint64_t id_ = 0;
    };

    static constexpr const char* isPausedKey = "capture.isPaused";
    static constexpr const char* excludedBundleIDsKey = "capture.excludedBundleIDs";
    static constexpr const char* onboardedKey = "onboarded";
    static constexpr const char* modelsWantedKey = "models.wanted";
    static constexpr const char* showInDockKey = "dock.always";
    static constexpr const char* retentionDaysKey = "history.retentionDays";
    static constexpr const char* maxClipsKey = "history.maxClips";
    static constexpr const char* maxMegabytesKey = "history.maxMegabytes";

    // Registers the defaults of "models.wanted" and "history.retentionDays"
    // and reads every key; writes nothing.
    CaptureSettings(UserDefaults& defaults, const Clock& clock);
    CaptureSettings(const CaptureSettings&) = delete;
    CaptureSettings& operator=(const CaptureSettings&) = delete;

    // Called after a property's value really changed (and was written).
    [[nodiscard]] Observation observe(Observer observer);

    bool isPaused() const;
    const std::set<std::string>& excludedBundleIDs() const;
    bool onboarded() const;
    bool modelsWanted() const;
    bool showInDock() const;
    std::int64_t retentionDays() const;
    std::int64_t maxClips() const;
    std::int64_t maxMegabytes() const;

    void setIsPaused(bool value);
    void setExcludedBundleIDs(std::set<std::string> value);
    void setOnboarded(bool value);
    void setModelsWanted(bool value);
    void setShowInDock(bool value);
    void setRetentionDays(std::int64_t value);
    void setMaxClips(std::int64_t value);
    void setMaxMegabytes(std::int64_t value);

    // In-place changes of the excluded set (the settings window adds or
    // removes one identifier at a time). Unlike the setters, these tell the
    // observers every time, also when the set stays as it was.
    void insertExcludedBundleID(const std::string& bundleID);
    void removeExcludedBundleID(const std::string& bundleID);
    // Writes the set as an array sorted ascending; an empty set writes an empty array.
    void persistExcludedBundleIDs();

    // The pruning policy as of now. A byte budget beyond the 64-bit range
    // saturates at the largest value rather than wrapping.
    Retention retention() const;

  private:
    void checkThread() const;
    void notify(Property property);
    void assignBool(bool& field, bool value, const char* key, Property property);
    void assignInteger(std::int64_t& field, std::int64_t value, const char* key, Property property);

    UserDefaults& defaults_;
    const Clock& clock_;
    std::thread::id owner_;
    std::shared_ptr<std::map<std::uint64_t, Observer>> observers_;
    std::uint64_t nextObserverID_ = 1;

    bool isPaused_ = false;
    std::set<std::string> excludedBundleIDs_;
    bool onboarded_ = false;
    bool modelsWanted_ = true;
    bool showInDock_ = false;
    std::int64_t retentionDays_ = 30;
    std::int64_t maxClips_ = 0;
    std::int64_t maxMegabytes_ = 0;
};

}  // namespace quillark
