#pragma once

#include "platform/UserDefaults.h"

namespace quillark::test {

// User defaults in memory; `writes` counts every set so tests can see
// write-through of unchanged values.
class MemoryUserDefaults final : public UserDefaults {
  public:
    void registerDefaults(const std::map<std::string, DefaultsValue>& values) override;
    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::int64_t> integerValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    std::optional<std::vector<std::string>> stringArrayValue(const std::string& key) const override;
    // Both change the values and report at once what `writable` says, like a
    // settings file that can or can't be written.
    void set(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;
    bool hasPersistentValue(const std::string& key) const override;
    void setSaveObserver(SaveObserver observer) override;

    std::map<std::string, DefaultsValue> persistent;
    std::map<std::string, DefaultsValue> registered;
    int writes = 0;
    bool writable = true;

  private:
    const DefaultsValue* lookup(const std::string& key) const;
    void report() const;

    SaveObserver saveObserver_;
};

}  // namespace quillark::test
