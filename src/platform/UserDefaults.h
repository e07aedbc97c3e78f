#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillark {

using DefaultsValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;

// The user's preferences store: a persistent domain written through on every
// set, and registered defaults kept in memory only. A read looks in the
// persistent domain first, then in the registered defaults. A change that
// could not be written still holds for this run: reads see it, and the next
// write that succeeds takes it too.
class UserDefaults {
  public:
    virtual ~UserDefaults() = default;

    // Registered defaults are never written to the persistent domain.
    virtual void registerDefaults(const std::map<std::string, DefaultsValue>& values) = 0;

    // Each typed read is empty when the key is absent or its value cannot be
    // read as that type.
    virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> integerValue(const std::string& key) const = 0;
    virtual std::optional<std::string> stringValue(const std::string& key) const = 0;
    virtual std::optional<std::vector<std::string>> stringArrayValue(
        const std::string& key) const = 0;

    virtual void set(const std::string& key, const DefaultsValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // True when the persistent domain holds the key (registered defaults do not count).
    virtual bool hasPersistentValue(const std::string& key) const = 0;

    // How a write of the persistent domain went: nothing when it took every
    // change so far, else why it could not (a sentence for the log).
    using SaveObserver = std::function<void(const std::optional<std::string>& failure)>;
    // The observer hears of every write, on the thread that made these
    // defaults (the write itself may happen elsewhere, later). One observer
    // at a time; an empty one ends the reports.
    virtual void setSaveObserver(SaveObserver observer) = 0;

    bool boolForKey(const std::string& key) const { return boolValue(key).value_or(false); }
    std::int64_t integerForKey(const std::string& key) const {
        return integerValue(key).value_or(0);
    }
};

}  // namespace quillark
