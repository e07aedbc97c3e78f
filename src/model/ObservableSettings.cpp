/*
 * Bridges CaptureSettings' observer callbacks to Qt signals. The constructor subscribes, and
 * forward maps each reported property to its own signal. The subscription is held in observation_,
 * so it lasts exactly as long as this object.
 */
#include "model/ObservableSettings.h"

namespace quillark {

ObservableSettings::ObservableSettings(CaptureSettings& settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      observation_(settings.observe([this](CaptureSettings::Property p) { forward(p); })) {}

// Each property emits only its own signal; a property without a case here emits nothing, so a new
// setting needs both a case and a signal.
void ObservableSettings::forward(CaptureSettings::Property property) {
    using P = CaptureSettings::Property;
    switch (property) {
        case P::isPaused:
            emit isPausedChanged();
            break;
        case P::excludedBundleIDs:
            emit excludedBundleIDsChanged();
            break;
        case P::onboarded:
            emit onboardedChanged();
            break;
        case P::modelsWanted:
            emit modelsWantedChanged();
            break;
        case P::showInDock:
            emit showInDockChanged();
            break;
        case P::retentionDays:
            emit retentionDaysChanged();
            break;
        case P::maxClips:
            emit maxClipsChanged();
            break;
        case P::maxMegabytes:
            emit maxMegabytesChanged();
            break;
    }
}

}  // namespace quillark
