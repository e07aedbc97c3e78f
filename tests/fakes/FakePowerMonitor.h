/*
 * Thermal state and power sources set by the test, kept behind one mutex so readings and settings
 * may come from different threads. It starts nominal, with an empty source list rather than none.
 */
#pragma once

#include <mutex>

#include "platform/PowerMonitor.h"

namespace quillark::test {

// Power and thermal readings that the test sets.
class FakePowerMonitor final : public PowerMonitor {
  public:
    ThermalState thermalState() const override {
        std::lock_guard lock(mutex_);
        return thermal_;
    }
    std::optional<std::vector<PowerSourceDescription>> powerSources() const override {
        std::lock_guard lock(mutex_);
        return sources_;
    }

    void setThermalState(ThermalState state) {
        std::lock_guard lock(mutex_);
        thermal_ = state;
    }
    void setSources(std::optional<std::vector<PowerSourceDescription>> sources) {
        std::lock_guard lock(mutex_);
        sources_ = std::move(sources);
    }
    // On battery at `current` of `maximum`.
    void setBattery(std::int64_t current, std::int64_t maximum = 100) {
        // Replaces every source with one battery source; for example, setBattery(40) reports 40 of
        // 100.
        setSources(std::vector<PowerSourceDescription>{{kBatteryPowerState, current, maximum}});
    }

  private:
    mutable std::mutex mutex_;
    ThermalState thermal_ = ThermalState::nominal;
    std::optional<std::vector<PowerSourceDescription>> sources_ =
        std::vector<PowerSourceDescription>{};
};

}  // namespace quillark::test
