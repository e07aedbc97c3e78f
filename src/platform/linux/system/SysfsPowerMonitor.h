#pragma once

#include <filesystem>

#include "platform/PowerMonitor.h"

namespace quillark {

// Power and thermal state from sysfs. Batteries of the machine itself (type
// "Battery", not scope "Device", which are mice and keyboards) are the power
// sources; a battery that is discharging is "Battery Power". The thermal state
// is the worst over the thermal zones: at or above an active trip point fair,
// a passive one (the kernel throttles) serious, a hot or critical one critical.
class SysfsPowerMonitor final : public PowerMonitor {
  public:
    explicit SysfsPowerMonitor(std::filesystem::path powerSupplyRoot = "/sys/class/power_supply",
                               std::filesystem::path thermalRoot = "/sys/class/thermal");

    ThermalState thermalState() const override;
    std::optional<std::vector<PowerSourceDescription>> powerSources() const override;

  private:
    std::filesystem::path powerSupplyRoot_;
    std::filesystem::path thermalRoot_;
};

}  // namespace quillark
