#pragma once

#include <QSettings>
#include <QString>

#include "platform/UserDefaults.h"

namespace quillark {

// User defaults over QSettings (by default ~/.config/Quillark/Quillark.ini).
// Every set is synced to disk at once. Values carry a type tag so that a
// string array and a string stay apart in the INI file.
class QSettingsUserDefaults final : public UserDefaults {
  public:
    QSettingsUserDefaults();  // the standard location
    explicit QSettingsUserDefaults(const QString& filePath);

    void registerDefaults(const std::map<std::string, DefaultsValue>& values) override;
    std::optional<bool> boolValue(const std::string& key) const override;
    std::optional<std::int64_t> integerValue(const std::string& key) const override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    std::optional<std::vector<std::string>> stringArrayValue(const std::string& key) const override;
    void set(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;
    bool hasPersistentValue(const std::string& key) const override;

  private:
    std::optional<DefaultsValue> lookup(const std::string& key) const;

    mutable QSettings settings_;
    std::map<std::string, DefaultsValue> registered_;
};

}  // namespace quillark
