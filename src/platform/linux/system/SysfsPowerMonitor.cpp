/*
 * Reads battery and thermal status from sysfs-style directory trees given at construction. Each
 * query reads the files again, so nothing is cached between calls. A missing or unreadable file
 * counts as absent, not as an error. The thermal state is the worst one reached over all zones,
 * and the power sources are the system batteries found under the power-supply root.
 */
#include "platform/linux/system/SysfsPowerMonitor.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace quillark {

namespace fs = std::filesystem;

namespace {

// Reads the first line only; getline already drops the newline, and trailing spaces and carriage
// returns are trimmed.
std::optional<std::string> readWord(const fs::path& file) {
    std::ifstream in(file);
    std::string word;
    if (!in || !std::getline(in, word)) {
        return std::nullopt;
    }
    while (!word.empty() && (word.back() == '\n' || word.back() == ' ' || word.back() == '\r')) {
        word.pop_back();
    }
    return word;
}

// The whole trimmed word must be a number: "45000" gives 45000, while "45000x" is rejected. When
// stoll throws because there are no digits or the value is out of range, the result is none.
std::optional<std::int64_t> readInteger(const fs::path& file) {
    auto word = readWord(file);
    if (!word || word->empty()) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        long long value = std::stoll(*word, &used);
        if (used != word->size()) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Lists the entries whose names start with prefix (an empty prefix matches all), sorted by name. A
// missing root, or an error while iterating, yields what was found so far.
std::vector<fs::path> entries(const fs::path& root, const std::string& prefix) {
    std::vector<fs::path> result;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) {
            result.push_back(it->path());
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The capacity as a current/maximum pair: the kernel's percentage when it
// gives one, else the energy or charge counters.
void readCapacity(const fs::path& supply, PowerSourceDescription& source) {
    // The kernel's capacity file is a percentage, so the maximum is 100.
    if (auto percent = readInteger(supply / "capacity")) {
        source.currentCapacity = percent;
        source.maxCapacity = 100;
        return;
    }
    // Energy counters are tried before charge counters; if neither pair is readable, both fields
    // stay as they were.
    for (const char* kind : {"energy", "charge"}) {
        auto now = readInteger(supply / (std::string(kind) + "_now"));
        auto full = readInteger(supply / (std::string(kind) + "_full"));
        if (now && full) {
            source.currentCapacity = now;
            source.maxCapacity = full;
            return;
        }
    }
}

ThermalState zoneState(const fs::path& zone) {
    auto temperature = readInteger(zone / "temp");
    if (!temperature) {
        return ThermalState::nominal;
    }
    ThermalState state = ThermalState::nominal;
    // Trip points are scanned from 0 upward, and the first missing type file ends the scan.
    for (int trip = 0;; ++trip) {
        const std::string stem = "trip_point_" + std::to_string(trip);
        auto type = readWord(zone / (stem + "_type"));
        if (!type) {
            break;
        }
        auto limit = readInteger(zone / (stem + "_temp"));
        // Disabled trip points read 0 or below.
        if (!limit || *limit <= 0 || *temperature < *limit) {
            continue;
        }
        // An unknown trip type counts as nominal. For example, a temperature of 85000 that is past
        // a passive trip at 80000 but below a critical trip at 100000 gives serious.
        ThermalState reached = ThermalState::nominal;
        if (*type == "critical" || *type == "hot") {
            reached = ThermalState::critical;
        } else if (*type == "passive") {
            reached = ThermalState::serious;
        } else if (*type == "active") {
            reached = ThermalState::fair;
        }
        state = std::max(state, reached);
    }
    return state;
}

}  // namespace

SysfsPowerMonitor::SysfsPowerMonitor(fs::path powerSupplyRoot, fs::path thermalRoot)
    : powerSupplyRoot_(std::move(powerSupplyRoot)), thermalRoot_(std::move(thermalRoot)) {}

ThermalState SysfsPowerMonitor::thermalState() const {
    ThermalState state = ThermalState::nominal;
    for (const fs::path& zone : entries(thermalRoot_, "thermal_zone")) {
        state = std::max(state, zoneState(zone));
    }
    return state;
}

std::optional<std::vector<PowerSourceDescription>> SysfsPowerMonitor::powerSources() const {
    std::error_code error;
    // With no power-supply folder the result is none, which is distinct from an empty list of
    // batteries.
    if (!fs::is_directory(powerSupplyRoot_, error)) {
        return std::nullopt;
    }
    std::vector<PowerSourceDescription> sources;
    for (const fs::path& supply : entries(powerSupplyRoot_, "")) {
        // A missing type file compares unequal to "Battery", so that entry is skipped; batteries
        // whose scope is Device are skipped too.
        if (readWord(supply / "type") != "Battery" || readWord(supply / "scope") == "Device") {
            continue;
        }
        PowerSourceDescription source;
        // Any status but Discharging, including a missing one, counts as AC power.
        source.state =
            readWord(supply / "status") == "Discharging" ? kBatteryPowerState : kAcPowerState;
        readCapacity(supply, source);
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace quillark
