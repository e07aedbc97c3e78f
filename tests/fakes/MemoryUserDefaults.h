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
    void set(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;
    bool hasPersistentValue(const std::string& key) const override;

    std::map<std::string, DefaultsValue> persistent;
    std::map<std::string, DefaultsValue> registered;
    int writes = 0;

  private:
    const DefaultsValue* lookup(const std::string& key) const;
};

}  // namespace quillark::test
