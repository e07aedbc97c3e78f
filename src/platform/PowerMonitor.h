#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillark {

enum class ThermalState { nominal, fair, serious, critical };

// One power source as the system describes it. `state` is "Battery Power" while
// the machine runs on that battery and "AC Power" otherwise; capacities are
// absent when the system does not report them.
struct PowerSourceDescription {
    std::string state;
    std::optional<std::int64_t> currentCapacity;
    std::optional<std::int64_t> maxCapacity;
};

inline constexpr const char* kBatteryPowerState = "Battery Power";
inline constexpr const char* kAcPowerState = "AC Power";

// The machine's thermal pressure and its power sources.
class PowerMonitor {
  public:
    virtual ~PowerMonitor() = default;
    virtual ThermalState thermalState() const = 0;
    // Absent when the power sources can't be read at all.
    virtual std::optional<std::vector<PowerSourceDescription>> powerSources() const = 0;
};

}  // namespace quillark
