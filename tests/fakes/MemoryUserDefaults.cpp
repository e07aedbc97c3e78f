/*
 * Keeps settings in two maps. `persistent` holds what the program set. `registered` holds
 * fallbacks that are consulted only when `persistent` lacks the key. Every read goes through
 * `lookup` and then `as`, which gives nullopt when the key is absent or holds another type; bool
 * and integer are the one pair that read as each other. Each `set` or `remove` calls `report`,
 * which tells the save observer whether saving failed, going only by `writable`.
 */
#include "fakes/MemoryUserDefaults.h"

namespace quillark::test {

namespace {

// Yields the value only when the variant holds exactly T; a null pointer (unknown key) or any
// other alternative gives nullopt.
template <typename T>
std::optional<T> as(const DefaultsValue* value) {
    if (value != nullptr && std::holds_alternative<T>(*value)) {
        return std::get<T>(*value);
    }
    return std::nullopt;
}

}  // namespace

// Overwrites earlier registrations key by key and never touches `persistent`, so a value already
// set still wins.
void MemoryUserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& values) {
    for (const auto& [key, value] : values) {
        registered[key] = value;
    }
}

const DefaultsValue* MemoryUserDefaults::lookup(const std::string& key) const {
    if (auto it = persistent.find(key); it != persistent.end()) {
        return &it->second;
    }
    if (auto it = registered.find(key); it != registered.end()) {
        return &it->second;
    }
    return nullptr;
}

std::optional<bool> MemoryUserDefaults::boolValue(const std::string& key) const {
    const DefaultsValue* value = lookup(key);
    // An integer reads as a bool: 2 gives true, 0 gives false.
    if (auto n = as<std::int64_t>(value)) {
        return *n != 0;
    }
    return as<bool>(value);
}

std::optional<std::int64_t> MemoryUserDefaults::integerValue(const std::string& key) const {
    const DefaultsValue* value = lookup(key);
    // A bool reads as an integer: true gives 1, false gives 0.
    if (auto b = as<bool>(value)) {
        return *b ? 1 : 0;
    }
    return as<std::int64_t>(value);
}

std::optional<std::string> MemoryUserDefaults::stringValue(const std::string& key) const {
    return as<std::string>(lookup(key));
}

std::optional<std::vector<std::string>> MemoryUserDefaults::stringArrayValue(
    const std::string& key) const {
    return as<std::vector<std::string>>(lookup(key));
}

void MemoryUserDefaults::set(const std::string& key, const DefaultsValue& value) {
    persistent[key] = value;
    // Counted even when the value is unchanged; `remove` does not count.
    ++writes;
    report();
}

void MemoryUserDefaults::remove(const std::string& key) {
    persistent.erase(key);
    report();
}

void MemoryUserDefaults::setSaveObserver(SaveObserver observer) {
    saveObserver_ = std::move(observer);
}

void MemoryUserDefaults::report() const {
    if (saveObserver_) {
        // nullopt means the write went through; otherwise the text describes the failure.
        saveObserver_(writable ? std::nullopt
                               : std::optional<std::string>("the settings file can't be written"));
    }
}

bool MemoryUserDefaults::hasPersistentValue(const std::string& key) const {
    return persistent.count(key) > 0;
}

}  // namespace quillark::test
