#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <atomic>

#include "platform/SerialExecutor.h"
#include "platform/UserDefaults.h"

namespace quillark {

// User defaults over QSettings (by default ~/.config/Quillark/Quillark.ini).
// A set is seen at once by every reader in this process and written to disk
// soon after on a writer thread of its own, because writing the file waits
// for the disk (QSettings syncs it): sets that come in a burst share one
// write, and destruction finishes the write. How each write went is reported
// back to the thread that made these defaults. Values carry a type tag so that
// a string array and a string stay apart in the INI file.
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
    void setSaveObserver(SaveObserver observer) override;

    // Waits until every set so far has been written (or has failed to be);
    // the report of that write is queued to this object's thread.
    void flush();

  private:
    // QSettings that leaves writing the file to the writer thread: its own
    // deferred write would run on the thread that made the change.
    class DeferredSettings : public QSettings {
      public:
        using QSettings::QSettings;

      protected:
        bool event(QEvent* event) override;
    };

    std::optional<DefaultsValue> lookup(const std::string& key) const;
    void scheduleWrite();

    void writeFile(const QString& path);

    mutable DeferredSettings settings_;
    std::map<std::string, DefaultsValue> registered_;
    std::atomic<bool> writePending_ = false;
    SaveObserver saveObserver_;
    // Lives on the thread that made these defaults; the writer thread queues
    // its reports to it, and what is still queued goes with it.
    QObject reportsTo_;
    SerialExecutor writer_;  // last: it finishes its writes before the rest goes
};

}  // namespace quillark
