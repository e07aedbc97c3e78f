#include "platform/linux/system/QSettingsUserDefaults.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>

namespace quillark {

namespace {

// Stored form: "b:true", "i:42", "s:text", "a:[json array of strings]". INI
// files keep only text, and QSettings' own list encoding cannot tell a
// one-element list from a string.
QString encode(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("b:true") : QStringLiteral("b:false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QStringLiteral("i:") + QString::number(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QStringLiteral("s:") + QString::fromStdString(v);
            } else {
                QJsonArray array;
                for (const auto& s : v) {
                    array.append(QString::fromStdString(s));
                }
                return QStringLiteral("a:") +
                       QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
            }
        },
        value);
}

std::optional<DefaultsValue> decode(const QString& stored) {
    const QString tag = stored.left(2);
    const QString body = stored.mid(2);
    if (tag == QLatin1String("b:")) {
        return DefaultsValue(body == QLatin1String("true"));
    }
    if (tag == QLatin1String("i:")) {
        bool ok = false;
        const qlonglong n = body.toLongLong(&ok);
        return ok ? std::optional<DefaultsValue>(static_cast<std::int64_t>(n)) : std::nullopt;
    }
    if (tag == QLatin1String("s:")) {
        return DefaultsValue(body.toStdString());
    }
    if (tag == QLatin1String("a:")) {
        const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
        if (!doc.isArray()) {
            return std::nullopt;
        }
        std::vector<std::string> strings;
        for (const QJsonValue& item : doc.array()) {
            if (!item.isString()) {
                return std::nullopt;  // not an array of strings
            }
            strings.push_back(item.toString().toStdString());
        }
        return DefaultsValue(std::move(strings));
    }
    return std::nullopt;
}

// QSettings tells only that the file could not be written; the file and its
// folder tell why.
std::string whyNotWritten(const QString& path, QSettings::Status status) {
    const std::string file = path.toStdString();
    if (status == QSettings::FormatError) {
        return "the settings file " + file + " can't be read";
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        return "the settings file " + file + " is read-only";
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        return "the settings folder " + folder.filePath().toStdString() + " can't be made";
    }
    if (!folder.isWritable()) {
        return "the settings folder " + folder.filePath().toStdString() + " can't be written";
    }
    return "the settings file " + file + " could not be written";
}

// Far more than the settings this program writes; a larger file is someone
// else's, and parsing it would hold up the start.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Why the file can't serve as the settings file, or none (a missing file is
// made by the first write). Anything but a regular file could block each
// open for good (a FIFO) or never end (a device).
std::optional<std::string> unusable(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        return "the settings file " + path.toStdString() + " is not a regular file";
    }
    if (info.st_size > kMaxFileBytes) {
        return "the settings file " + path.toStdString() + " is too large";
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> as(const std::optional<DefaultsValue>& value) {
    if (value && std::holds_alternative<T>(*value)) {
        return std::get<T>(*value);
    }
    return std::nullopt;
}

}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults() : QSettingsUserDefaults(defaultFilePath()) {}

QString QSettingsUserDefaults::defaultFilePath() {
    // Where QSettings keeps the user's INI settings of organisation and
    // application "Quillark", found without a QSettings: one reads its file
    // as it is made, before anything could check what the file is.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillark/Quillark.ini");
}

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath) : path_(filePath) {
    if (unusable(path_)) {
        return;  // the defaults hold; the first write says why nothing is saved
    }
    const QSettings file(path_, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        stored_[key.toStdString()] = file.value(key).toString();
    }
}

void QSettingsUserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& values) {
    for (const auto& [key, value] : values) {
        registered_[key] = value;
    }
}

std::optional<DefaultsValue> QSettingsUserDefaults::lookup(const std::string& key) const {
    if (auto it = stored_.find(key); it != stored_.end()) {
        return decode(it->second);
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<bool> QSettingsUserDefaults::boolValue(const std::string& key) const {
    const auto value = lookup(key);
    if (value && std::holds_alternative<std::int64_t>(*value)) {
        return std::get<std::int64_t>(*value) != 0;
    }
    return as<bool>(value);
}

std::optional<std::int64_t> QSettingsUserDefaults::integerValue(const std::string& key) const {
    const auto value = lookup(key);
    if (value && std::holds_alternative<bool>(*value)) {
        return std::get<bool>(*value) ? 1 : 0;
    }
    return as<std::int64_t>(value);
}

std::optional<std::string> QSettingsUserDefaults::stringValue(const std::string& key) const {
    return as<std::string>(lookup(key));
}

std::optional<std::vector<std::string>> QSettingsUserDefaults::stringArrayValue(
    const std::string& key) const {
    return as<std::vector<std::string>>(lookup(key));
}

void QSettingsUserDefaults::set(const std::string& key, const DefaultsValue& value) {
    record(key, encode(value));
}

void QSettingsUserDefaults::remove(const std::string& key) {
    record(key, std::nullopt);
}

void QSettingsUserDefaults::record(const std::string& key, std::optional<QString> stored) {
    if (stored) {
        stored_[key] = *stored;
    } else {
        stored_.erase(key);
    }
    {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back({QString::fromStdString(key), std::move(stored)});
    }
    scheduleWrite();
}

void QSettingsUserDefaults::scheduleWrite() {
    if (writePending_.exchange(true)) {
        return;  // the queued write takes this change too
    }
    writer_.post([this] {
        writePending_ = false;
        writeFile();
    });
}

void QSettingsUserDefaults::writeFile() {
    {
        std::lock_guard lock(pendingMutex_);
        unwritten_.insert(unwritten_.end(), std::make_move_iterator(pending_.begin()),
                          std::make_move_iterator(pending_.end()));
        pending_.clear();
    }
    std::optional<std::string> failure = unusable(path_);
    if (failure) {
        reportWrite(failure);
        return;
    }
    // A fresh QSettings each time: one keeps its first error for good. The
    // changes a failed write could not save are applied again with the next.
    QSettings file(path_, QSettings::IniFormat);
    for (const Change& change : unwritten_) {
        if (change.stored) {
            file.setValue(change.key, *change.stored);
        } else {
            file.remove(change.key);
        }
    }
    file.sync();
    if (file.status() != QSettings::NoError) {
        failure = whyNotWritten(path_, file.status());
    } else {
        unwritten_.clear();
    }
    reportWrite(failure);
}

void QSettingsUserDefaults::reportWrite(const std::optional<std::string>& failure) {
    QMetaObject::invokeMethod(
        &reportsTo_,
        [this, failure] {
            if (saveObserver_) {
                saveObserver_(failure);
            }
        },
        Qt::QueuedConnection);
}

void QSettingsUserDefaults::setSaveObserver(SaveObserver observer) {
    saveObserver_ = std::move(observer);
}

void QSettingsUserDefaults::flush() {
    writer_.submit([] {}).wait();
}

bool QSettingsUserDefaults::hasPersistentValue(const std::string& key) const {
    return stored_.count(key) != 0;
}

}  // namespace quillark
