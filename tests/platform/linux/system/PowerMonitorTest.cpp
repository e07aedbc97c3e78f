/*
 * Tests SysfsPowerMonitor on fake sysfs trees built in a temporary folder, with the power-supply
 * and thermal roots passed to its constructor so no real hardware is read. powerSources() should
 * turn the machine's battery entries into sources with a state and capacities, skipping mains
 * adapters and device-scoped batteries, and give no value at all when the folder is missing.
 * thermalState() should report the worst trip point that any zone's temperature reaches.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/system/SysfsPowerMonitor.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Creates the parent folders and ends the content with a newline, as real sysfs attribute files
// do, so the monitor's parsing is checked against that trailing newline.
void put(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content << "\n";
}

TEST(SysfsPowerMonitorTest, DescribesTheMachinesBatteries) {
    TempDir dir;
    const fs::path root = dir.path() / "power_supply";
    // The mains adapter is offline, yet only its type matters: it never becomes a source.
    put(root / "AC" / "type", "Mains");
    put(root / "AC" / "online", "0");
    put(root / "BAT0" / "type", "Battery");
    put(root / "BAT0" / "status", "Discharging");
    // With only a capacity file, 19 is read as a percentage, so the source reports 19 out of 100.
    put(root / "BAT0" / "capacity", "19");
    put(root / "BAT1" / "type", "Battery");
    put(root / "BAT1" / "status", "Charging");
    // With energy files, the raw values (40000000 of 50000000) become current and maximum capacity
    // as they are.
    put(root / "BAT1" / "energy_now", "40000000");
    put(root / "BAT1" / "energy_full", "50000000");
    put(root / "BAT2" / "type", "Battery");
    put(root / "BAT2" / "status", "Not charging");
    // A wireless mouse's battery says nothing about the machine.
    put(root / "hidpp_battery_0" / "type", "Battery");
    put(root / "hidpp_battery_0" / "scope", "Device");
    put(root / "hidpp_battery_0" / "status", "Discharging");
    put(root / "hidpp_battery_0" / "capacity", "5");

    SysfsPowerMonitor monitor(root, dir.path() / "thermal");
    auto sources = monitor.powerSources();
    ASSERT_TRUE(sources.has_value());
    // Three sources, BAT0, BAT1 and BAT2, expected in that order: the mains adapter and the
    // scope=Device battery are both left out.
    ASSERT_EQ(sources->size(), 3u);
    EXPECT_EQ((*sources)[0].state, kBatteryPowerState);
    EXPECT_EQ((*sources)[0].currentCapacity, 19);
    EXPECT_EQ((*sources)[0].maxCapacity, 100);
    // Both "Charging" and "Not charging" map to kAcPowerState; only "Discharging" counts as
    // running on battery.
    EXPECT_EQ((*sources)[1].state, kAcPowerState);
    EXPECT_EQ((*sources)[1].currentCapacity, 40000000);
    EXPECT_EQ((*sources)[1].maxCapacity, 50000000);
    EXPECT_EQ((*sources)[2].state, kAcPowerState);
    // BAT2 has neither capacity nor energy files, so its capacities stay empty rather than zero.
    EXPECT_FALSE((*sources)[2].currentCapacity.has_value());
}

TEST(SysfsPowerMonitorTest, NoPowerSupplyFolderMeansNoSources) {
    TempDir dir;
    SysfsPowerMonitor monitor(dir.path() / "absent", dir.path() / "absent");
    // A missing power-supply folder gives no value at all rather than an empty list, and a missing
    // thermal folder reads as nominal.
    EXPECT_FALSE(monitor.powerSources().has_value());
    EXPECT_EQ(monitor.thermalState(), ThermalState::nominal);
}

TEST(SysfsPowerMonitorTest, ThermalStateIsTheWorstTripReached) {
    struct Case {
        const char* name;
        int temperature;
        ThermalState expected;
    };
    // Trip points: active 60 C, passive 85 C, hot 95 C, critical 105 C, and a
    // disabled one reading 0.
    const Case cases[] = {
        {"cool", 45000, ThermalState::nominal},       {"fan", 60000, ThermalState::fair},
        {"throttled", 90000, ThermalState::serious},  {"hot", 96000, ThermalState::critical},
        {"critical", 110000, ThermalState::critical},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path thermal = dir.path() / "thermal";
        const fs::path zone = thermal / "thermal_zone0";
        put(zone / "temp", std::to_string(c.temperature));
        const std::pair<const char*, int> trips[] = {{"active", 60000},
                                                     {"passive", 85000},
                                                     {"hot", 95000},
                                                     {"critical", 105000},
                                                     {"active", 0}};
        // Five entries, one per trip point in the table above, numbered 0 to 4 in the file names.
        for (int i = 0; i < 5; ++i) {
            put(zone / ("trip_point_" + std::to_string(i) + "_type"), trips[i].first);
            put(zone / ("trip_point_" + std::to_string(i) + "_temp"),
                std::to_string(trips[i].second));
        }
        // A second, cool zone does not lower the result.
        put(thermal / "thermal_zone1" / "temp", "30000");
        // Cooling devices share the folder and are not zones.
        put(thermal / "cooling_device0" / "type", "Processor");
        SysfsPowerMonitor monitor(dir.path() / "power_supply", thermal);
        // Each case uses a fresh temporary folder, so no zone or trip from an earlier case
        // remains.
        EXPECT_EQ(monitor.thermalState(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillark
