#pragma once

#include <QObject>

#include <set>
#include <string>

#include "store/CaptureSettings.h"

namespace quillark {

// The capture settings as the windows see them: the same getters and setters,
// and one Qt signal per property, emitted when the settings tell their
// observers (a real change; any insertion or removal of an excluded
// application). GUI thread only.
class ObservableSettings final : public QObject {
    Q_OBJECT

  public:
    explicit ObservableSettings(CaptureSettings& settings, QObject* parent = nullptr);

    // The settings themselves, for code below the windows.
    CaptureSettings& captureSettings() { return settings_; }

    bool isPaused() const { return settings_.isPaused(); }
    const std::set<std::string>& excludedBundleIDs() const { return settings_.excludedBundleIDs(); }
    bool onboarded() const { return settings_.onboarded(); }
    bool modelsWanted() const { return settings_.modelsWanted(); }
    bool showInDock() const { return settings_.showInDock(); }
    std::int64_t retentionDays() const { return settings_.retentionDays(); }
    std::int64_t maxClips() const { return settings_.maxClips(); }
    std::int64_t maxMegabytes() const { return settings_.maxMegabytes(); }
    Retention retention() const { return settings_.retention(); }

    void setIsPaused(bool value) { settings_.setIsPaused(value); }
    void setExcludedBundleIDs(std::set<std::string> value) {
        settings_.setExcludedBundleIDs(std::move(value));
    }
    void insertExcludedBundleID(const std::string& id) { settings_.insertExcludedBundleID(id); }
    void removeExcludedBundleID(const std::string& id) { settings_.removeExcludedBundleID(id); }
    void setOnboarded(bool value) { settings_.setOnboarded(value); }
    void setModelsWanted(bool value) { settings_.setModelsWanted(value); }
    void setShowInDock(bool value) { settings_.setShowInDock(value); }
    void setRetentionDays(std::int64_t value) { settings_.setRetentionDays(value); }
    void setMaxClips(std::int64_t value) { settings_.setMaxClips(value); }
    void setMaxMegabytes(std::int64_t value) { settings_.setMaxMegabytes(value); }

  signals:
    void isPausedChanged();
    void excludedBundleIDsChanged();
    void onboardedChanged();
    void modelsWantedChanged();
    void showInDockChanged();
    void retentionDaysChanged();
    void maxClipsChanged();
    void maxMegabytesChanged();

  private:
    void forward(CaptureSettings::Property property);

    CaptureSettings& settings_;
    CaptureSettings::Observation observation_;
};

}  // namespace quillark
