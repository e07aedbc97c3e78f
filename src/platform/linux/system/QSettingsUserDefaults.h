// system/: process, files and services. The settings file, child processes, HTTP, power,
// BLAS, images, the clock and the log; nothing here talks to X.

#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/SerialExecutor.h"
#include "platform/UserDefaults.h"

namespace quillark {

// User defaults over QSettings (by default ~/.config/Quillark/Quillark.ini).
// The thread that made these defaults keeps its own copy of the stored values,
// read from the file once at construction: its reads and sets never touch
// QSettings, whose file lock a write holds for as long as the disk takes to
// sync (hundreds of milliseconds on a busy disk). Each set is written to the
// file soon after on a writer thread of its own: sets that come in a burst
// share one write, and destruction finishes the write. How each write went is
// reported back to the thread that made these defaults. Values carry a type
// tag so that a string array and a string stay apart in the INI file. Only
// the thread that made these defaults may use them.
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

    // The standard location: Quillark/Quillark.ini in the user's settings folder.
    static QString defaultFilePath();

    // Waits until every set so far has been written (or has failed to be);
    // the report of that write is queued to this object's thread.
    void flush();

  private:
    // One set (a value) or remove (none) still to be written.
    struct Change {
        QString key;
        std::optional<QString> stored;
    };

    std::optional<DefaultsValue> lookup(const std::string& key) const;
    void record(const std::string& key, std::optional<QString> stored);
    void scheduleWrite();
    // On the writer thread.
    void writeFile();
    void reportWrite(const std::optional<std::string>& failure);

    const QString path_;
    // The stored values in their tagged form, as this thread last set them.
    std::map<std::string, QString> stored_;
    std::map<std::string, DefaultsValue> registered_;
    SaveObserver saveObserver_;

    // Handed from this thread to the writer; held only to move the list.
    std::mutex pendingMutex_;
    std::vector<Change> pending_;
    std::atomic<bool> writePending_ = false;
    // The writer's own: changes taken but not yet on disk, kept for the next
    // write after a failed one.
    std::vector<Change> unwritten_;

    // Lives on the thread that made these defaults; the writer thread queues
    // its reports to it, and what is still queued goes with it.
    QObject reportsTo_;
    SerialExecutor writer_;  // last: it finishes its writes before the rest goes
};

}  // namespace quillark
